#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "record/record.h"

namespace tarvo::journal {

// A frame Tarvo had the module send, and what became of it: one record when
// the module answers, one more when an acknowledgement (or its absence) is
// reported later. docs/json.md, "Sent frames".
struct SentRecord {
    std::uint64_t id = 0; // the same for the records of one frame, within a run
    std::string what;     // "message", "name", "weather"
    std::string to;       // "MM:DDDD", empty for a broadcast
    std::string text;     // UTF-8; empty for weather
    bool ack = false;     // an acknowledgement was asked for
    std::string command;  // the "#FNT" line, without its LF
    std::string outcome;  // send::outcomeName
    std::string answer;   // the module's reply fields, when it replied
};

// Appends `sent` at `time` as one JSON object, without a line end, escaped
// as every record is (docs/json.md, "Text").
void appendSentJson(std::string& out, const SentRecord& sent, record::TimeMs time);

} // namespace tarvo::journal
