#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "record/record.h"

namespace tarvo::journal {

// What a journal line carries that matters when it is read back: the line
// as received (raw 8-bit bytes, without its line end) and its time. The
// decoded fields are not read back: decoding the line again gives them.
struct JournalEntry {
    std::string line;
    std::optional<record::TimeMs> time;
    // A frame Tarvo sent (a "sent" record, journal/sent_json.h): no received
    // line, nothing to play back.
    bool sent = false;
};

// Reads one line of a journal (a JSON object, without its LF). nullopt, with
// `error` saying why, when it is not JSON, has no string `line`, or has a
// `time` that is not an ISO 8601 UTC time.
std::optional<JournalEntry> readJournalLine(std::string_view json, std::string& error);

// A file whose first byte that is not white space is '{' is a journal; a log
// or a capture begins with '#' (or junk before one).
bool looksLikeJournal(std::string_view firstBytes);

} // namespace tarvo::journal
