#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "utc/clock.h"

namespace tarvo::record {

// "2026-12-13T15:54:03.123Z": UTC, always milliseconds, always 24 characters
// for years 0000-9999.
std::string formatIsoTime(TimeMs time);
// The same 24 characters written to `out`, for writers that must not allocate.
void formatIsoTime(TimeMs time, char (&out)[24]);

// Reads what formatIsoTime writes, and also without fraction or with 1-9
// fraction digits (cut to milliseconds), and with "+00:00" for "Z". Nothing
// else: other offsets and malformed text give nullopt.
std::optional<TimeMs> parseIsoTime(std::string_view text);

} // namespace tarvo::record
