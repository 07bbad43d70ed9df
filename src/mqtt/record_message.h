#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "journal/record_json.h"
#include "record/record.h"

namespace tarvo::mqtt {

// A record as published on tarvo/<station>/records: the journal's JSON
// object (docs/json.md) with "station", "run" (when the publisher started,
// ms since 1970) and "seq" (1, 2, ... within the run) added, so that a
// message the broker delivers twice (QoS 1 is at least once) is known as
// such. The station id needs no escaping (topics.h).
void appendRecordMessage(journal::RecordJsonWriter& writer, std::string& out, const record::Record& record,
                         std::string_view station, std::uint64_t run, std::uint64_t seq);

struct RecordMessage {
    std::string line; // the received bytes (Windows-1252), without line end
    std::optional<record::TimeMs> time;
    std::optional<std::uint64_t> run, seq;
};

// What a merge needs of a published record: the line and time, read as a
// journal line is (every other field is decoded again from the line), and
// the run and sequence number when present. Past maxRecordMessage bytes a
// message is no record and is refused before it is parsed.
inline constexpr std::size_t maxRecordMessage = 64 * 1024;
std::optional<RecordMessage> readRecordMessage(std::string_view json, std::string& error);

} // namespace tarvo::mqtt
