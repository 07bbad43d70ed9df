// The map's JSON for any radio text: the snapshot (GET /api/snapshot and the
// stream's snapshot event) and the stream's record events.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "fanet/text.h"
#include "http/record_event.h"
#include "http/snapshot_json.h"
#include "tests/journal/radio_texts.h"
#include "traffic/traffic_state.h"

namespace tarvo::http {
namespace {

fanet::Frame frameOf(std::uint8_t type, fanet::Body body)
{
    fanet::Frame frame;
    frame.broadcast = true;
    frame.type = type;
    frame.body = std::move(body);
    return frame;
}

// Why a snapshot is not what it must be; empty when it is: valid JSON to a
// strict reader, in which every sender's name, last message and last record
// (its line and text), and each of the last `messages` messages, read back
// as `texts` has that sender's text, in UTF-8.
std::string whyNotSnapshot(const std::string& json,
                           const std::map<std::string, std::string, std::less<>>& texts, std::size_t messages)
{
    std::size_t found = 0;
    std::string wrong;
    const bool valid =
        test::readStrings(json, [&](std::string_view key, std::string_view owner, std::string_view value) {
            if (key != "name" && key != "last_message" && key != "line" && key != "text") return;
            ++found;
            const auto text = texts.find(owner);
            if (wrong.empty() && (text == texts.end() || text->second != value))
                wrong = std::string(key) + " of " + std::string(owner) + " is not its text";
        });
    if (!valid) return "not valid JSON";
    if (!wrong.empty()) return wrong;
    if (found != 4 * texts.size() + messages) return "not four texts for each sender and the messages";
    return {};
}

// Why the stream's event for a record of the message `text` is not what it
// must be: one event of one data line, whose JSON gives the text back.
std::string whyNotEvent(const std::string& event, const std::string& utf8)
{
    const std::string head = "event: record\ndata: ";
    if (event.compare(0, head.size(), head) != 0 || event.size() < head.size() + 2 ||
        event.compare(event.size() - 2, 2, "\n\n") != 0)
        return "not one record event";
    const std::string_view data = std::string_view(event).substr(head.size(), event.size() - head.size() - 2);
    if (data.find_first_of("\r\n") != std::string_view::npos) return "a line end inside the data";
    int found = 0;
    bool same = true;
    const bool valid =
        test::readStrings(data, [&](std::string_view key, std::string_view, std::string_view value) {
            if (key != "line" && key != "text") return;
            ++found;
            same = same && value == utf8;
        });
    if (!valid) return "not valid JSON";
    if (found != 2 || !same) return "the text does not come back";
    return {};
}

// Every byte at every place of a name and a message, 256 senders at a time:
// the snapshot and each record event stay valid JSON and give the text back.
TEST(MapJson, EveryByteAtEveryPlaceOfATextGivesValidJson)
{
    traffic::Options options;
    options.messagesKept = 16; // the rest are each sender's last message too
    traffic::TrafficState state(options);
    fanet::Decoded name = frameOf(fanet::frame_type::kName, fanet::Name{});
    fanet::Decoded message = frameOf(fanet::frame_type::kMessage, fanet::Message{});
    fanet::Frame& nameFrame = std::get<fanet::Frame>(name);
    fanet::Frame& messageFrame = std::get<fanet::Frame>(message);
    std::map<fanet::Address, std::string> lastRecords;
    std::map<std::string, std::string, std::less<>> texts; // UTF-8, by sender
    record::TimeMs time = 1'800'000'000'000;
    int failures = 0;
    std::size_t checked = 0;
    auto report = [&](const std::string& why, const std::string& text) {
        if (!why.empty() && ++failures <= 10) ADD_FAILURE() << why << ": text " << test::hexOf(text);
    };
    test::forEachRadioTextGroup([&](const std::array<std::string, 256>& group) {
        for (std::size_t i = 0; i < group.size(); ++i) {
            const fanet::Address sender{0x11, static_cast<std::uint16_t>(0x100 + i)};
            nameFrame.src = sender;
            messageFrame.src = sender;
            std::get<fanet::Name>(nameFrame.body).text = group[i];
            std::get<fanet::Message>(messageFrame.body).text = group[i];
            state.consume(record::Record{"#FNF name", time, name});
            const record::Record said{group[i], time, message};
            state.consume(said);
            const std::string json = recordJson(said);
            lastRecords[sender] = json;
            const std::string utf8 = fanet::windows1252ToUtf8(group[i]);
            texts[fanet::formatAddress(sender)] = utf8;
            report(whyNotEvent(recordEvent(json), utf8), group[i]);
            ++checked;
        }
        ++time;
        report(whyNotSnapshot(snapshotJson(state, checked, &lastRecords), texts, options.messagesKept),
               group[0]);
    });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(checked, test::kRadioTexts);
}

} // namespace
} // namespace tarvo::http
