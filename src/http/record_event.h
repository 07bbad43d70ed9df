#pragma once

#include <string>

#include "record/record.h"

namespace tarvo::http {

// One record in the journal's JSON form, on one line.
std::string recordJson(const record::Record& record);

// The stream's event for one record: "event: record\ndata: <JSON>\n\n".
std::string recordEvent(const std::string& json);

} // namespace tarvo::http
