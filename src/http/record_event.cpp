#include "http/record_event.h"

#include "journal/record_json.h"

namespace tarvo::http {

std::string recordJson(const record::Record& record)
{
    // The journal's own form, so the page and a journal reader see the same
    // fields.
    std::string json;
    journal::appendRecordJson(json, record);
    return json;
}

std::string recordEvent(const std::string& json)
{
    // JSON written on one line holds no CR or LF, which would end the
    // event's data field.
    return "event: record\ndata: " + json + "\n\n";
}

} // namespace tarvo::http
