#pragma once

// For the parts that parse a record object themselves (they link
// tarvo_rapidjson, as this part does): reading a journal line, reading a
// record that a station published.

#include <optional>
#include <string>

#include <rapidjson/document.h>

#include "record/record.h"

namespace tarvo::journal {

// What is read back of a record object: "line", the received bytes (from
// UTF-8 back to Windows-1252), and "time" where there is one. false, with
// `error` saying why, when "line" is not a string or not Windows-1252, or
// "time" is not an ISO 8601 UTC time.
bool readLineAndTime(const rapidjson::Value& object, std::string& line, std::optional<record::TimeMs>& time,
                     std::string& error);

} // namespace tarvo::journal
