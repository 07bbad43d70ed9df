#pragma once

#include <string>

#include "live/record.h"

namespace tarvo::http {

// One record in the journal's JSON form, on one line.
std::string recordJson(const live::Record& record);

// The stream's event for one record: "event: record\ndata: <JSON>\n\n".
std::string recordEvent(const std::string& json);

} // namespace tarvo::http
