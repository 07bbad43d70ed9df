// libFuzzer target: arbitrary bytes as one received line, through
// fanet::decodeLine and the JSON record writer, read back with RapidJSON.
//
// Every run checks that the record is one valid JSON object without a line
// end, holds no byte a terminal acts on (controls, DEL, C1 as UTF-8), names
// exactly one of frame, receiver and error, and that its `line` reads back
// through the journal reader to the input bytes exactly, with its time.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "fanet/record.h"
#include "journal/journal_line.h"
#include "journal/record_json.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& json)
{
    std::fprintf(stderr, "record_fuzz: %s\n%s\n", what, json.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const tarvo::fanet::Decoded decoded = tarvo::fanet::decodeLine(line);
    // A time from the first bytes, so times far before 1970 and after 2100
    // are written too.
    std::optional<tarvo::record::TimeMs> time;
    if (size >= 6 && (data[0] & 1) != 0) {
        std::int64_t t = 0;
        for (std::size_t i = 0; i < 6; ++i)
            t = t << 8 | data[i];
        time = t - (std::int64_t{1} << 46);
    }

    static tarvo::journal::RecordJsonWriter writer;
    std::string json;
    writer.append(json, {line, time, decoded});

    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        if (c < 0x20 || c == 0x7F) fail("raw control byte in the JSON", json);
        if (c == 0xC2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) < 0xA0)
            fail("raw C1 control in the JSON", json);
    }

    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    if (document.HasParseError() || !document.IsObject()) fail("not a JSON object", json);
    const int kinds = int{document.HasMember("frame")} + int{document.HasMember("receiver")} +
                      int{document.HasMember("error")};
    if (kinds != 1) fail("not exactly one of frame, receiver, error", json);

    std::string error;
    const std::optional<tarvo::journal::JournalEntry> entry = tarvo::journal::readJournalLine(json, error);
    if (!entry) fail(error.c_str(), json);
    if (entry->line != line) fail("line does not read back to the input", json);
    // Years outside 0000-9999 are clamped by the writer: no exact round trip.
    if (time && *time >= -62167219200000 && *time < 253402300800000 && entry->time != time)
        fail("time does not read back", json);
    return 0;
}
