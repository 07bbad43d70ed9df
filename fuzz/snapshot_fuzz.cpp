// libFuzzer target: the map's snapshot writer (http/snapshot_json) over a
// traffic state fed with arbitrary records, and the stream's record events.
//
// Input layout: chunks separated by LF. A chunk that begins with '#' is a
// receiver line, decoded by fanet::decodeLine. Any other chunk is radio text
// sent straight in, whatever the decoder would make of it: its first byte
// picks the sender (bits 0-2), a name or a message (bit 3) and the message's
// subtype (bits 4-7); the rest is the text.
//
// Every run checks that the snapshot and each record's event are valid JSON
// under a strict parser (UTF-8 checked), and that each entry's name and last
// message read back as the sender's bytes in UTF-8.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "fanet/record.h"
#include "fanet/text.h"
#include "http/record_event.h"
#include "http/snapshot_json.h"
#include "traffic/traffic_state.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& json)
{
    std::fprintf(stderr, "snapshot_fuzz: %s\n%s\n", what, json.c_str());
    std::abort();
}

void parse(rapidjson::Document& d, const std::string& json)
{
    d.Parse<rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
    if (d.HasParseError() || !d.IsObject()) fail("not a valid JSON object", json);
}

void expectText(const rapidjson::Value& entry, const char* name, const std::string& raw,
                const std::string& json)
{
    const auto m = entry.FindMember(name);
    if (m == entry.MemberEnd() || !m->value.IsString()) fail("a text is missing", json);
    if (std::string(m->value.GetString(), m->value.GetStringLength()) != tarvo::fanet::windows1252ToUtf8(raw))
        fail("a text does not read back", json);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarvo;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    traffic::Options options;
    options.messagesKept = 4;
    traffic::TrafficState state(options);
    std::map<fanet::Address, std::string> lastRecords;
    record::TimeMs time = 1'800'000'000'000;
    std::uint64_t records = 0;

    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const std::string_view chunk = input.substr(start, end - start);
        start = end + 1;
        if (chunk.empty()) continue;

        fanet::Decoded decoded;
        if (chunk[0] == '#') {
            decoded = fanet::decodeLine(chunk);
        } else {
            const auto pick = static_cast<std::uint8_t>(chunk[0]);
            fanet::Frame frame;
            frame.src = fanet::Address{0x11, static_cast<std::uint16_t>(pick & 7)};
            const std::string text(chunk.substr(1));
            if ((pick & 8) != 0) {
                frame.type = fanet::frame_type::kName;
                frame.body = fanet::Name{text};
            } else {
                frame.type = fanet::frame_type::kMessage;
                frame.body = fanet::Message{static_cast<std::uint8_t>(pick >> 4), text};
            }
            decoded = frame;
        }
        const record::Record record{chunk, time, decoded};
        state.consume(record);
        ++records;
        time += 250;

        const std::string json = http::recordJson(record);
        const std::string event = http::recordEvent(json);
        if (event.find_first_of("\r\n", 20) != event.size() - 2) fail("a line end inside an event", event);
        rapidjson::Document d;
        parse(d, json);
        if (const auto* frame = std::get_if<fanet::Frame>(&decoded)) lastRecords[frame->src] = json;
    }

    const std::string snapshot = http::snapshotJson(state, records, &lastRecords);
    rapidjson::Document d;
    parse(d, snapshot);
    if (!d.HasMember("entries") || !d["entries"].IsArray()) fail("no entries", snapshot);
    const auto sorted = state.sorted();
    if (d["entries"].Size() != sorted.size()) fail("not one entry per sender", snapshot);
    for (rapidjson::SizeType i = 0; i < d["entries"].Size(); ++i) {
        const rapidjson::Value& entry = d["entries"][i];
        if (!sorted[i]->name.empty()) expectText(entry, "name", sorted[i]->name, snapshot);
        if (sorted[i]->lastMessage) expectText(entry, "last_message", *sorted[i]->lastMessage, snapshot);
    }
    return 0;
}
