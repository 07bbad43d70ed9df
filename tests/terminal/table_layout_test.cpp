#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "terminal/screen.h"
#include "terminal/stream_capture.h"
#include "terminal/table_layout.h"
#include "terminal/table_view.h"
#include "tests/terminal/fake_screen.h"
#include "tests/traffic/records.h"

namespace tarvo::terminal {
namespace {

using namespace traffic::testing;
using terminal::testing::FakeScreen;
using traffic::TrafficState;

traffic::Options atAnnecy()
{
    traffic::Options options;
    options.station = record::Station{45.8, 6.2, std::nullopt};
    return options;
}

// A sky with a bit of everything, names with control characters and
// Windows-1252 letters among them.
void fill(TrafficState& state, int aircraft)
{
    for (int i = 0; i < aircraft; ++i) {
        const auto a = addr(0x20, static_cast<std::uint16_t>(0x100 + i));
        feed(state, a, tracking(45.8 + 0.01 * (i + 1), 6.2), t0 + i * 100);
        feed(state, a, name("Pilot " + std::to_string(i)), t0 + i * 100);
    }
    feed(state, addr(0x11, 0x2B5),
         name("Evil\x1b[2J\x07\x9D\x7F"
              "Z\xFC"
              "rich"),
         t0);
    feed(state, addr(1, 0x110), weather(45.865, 6.222, -3.5), t0);
    feed(state, addr(1, 0x110), name("Col\r\nStation"), t0);
    feed(state, addr(1, 0x120), weather(45.7, 6.1, 12), t0);
    feed(state, addr(0x20, 0x100), thermal(45.83, 6.27), t0 + 500);
    feed(state, addr(0x20, 0x101), message("hello\x1b]0;pwned\x07 there"), t0 + 600);
    feed(state, addr(0xFC, 0x1A2B), ground(46.5, 6.4, 14), t0 + 700); // far away, calling for help
    state.tick(t0 + 10'000);
}

void expectSafe(const std::vector<Line>& lines)
{
    for (const Line& line : lines)
        for (const Span& span : line)
            for (const char c : span.text) {
                const auto byte = static_cast<unsigned char>(c);
                ASSERT_FALSE(byte < 0x20 || byte == 0x7F)
                    << "control byte " << int(byte) << " in '" << span.text << "'";
            }
}

int find(const std::vector<Line>& lines, std::string_view text)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (plainText(lines[i]).find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

TEST(SafeRadioText, ControlCharactersNeverReachTheTerminal)
{
    struct Case {
        std::string bytes, expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"Z\xFC"
         "rich",
         "Z\xC3\xBC"
         "rich"},                             // Windows-1252 u-umlaut as UTF-8
        {"\x1b[31mred", "?[31mred"},          // escape
        {"a\rb\nc\td\x07", "a?b?c?d?"},       // C0
        {"del\x7F", "del?"},                  // DEL
        {"\x81\x8D\x8F\x90\x9D", "?????"},    // undefined in Windows-1252: C1 controls
        {"\x80\x9F", "\xE2\x82\xAC\xC5\xB8"}, // defined ones are letters (euro sign, Y-diaeresis)
        {std::string("nul\0x", 5), "nul?x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeRadioText(c.bytes), c.expected) << c.bytes;
}

TEST(ScreenText, WidthAndCutCountCharactersNotBytes)
{
    const std::string zurich = safeRadioText("Z\xFC"
                                             "rich");
    EXPECT_EQ(displayWidth(zurich), 6u);
    EXPECT_EQ(cutToWidth(zurich, 2), "Z\xC3\xBC");
    EXPECT_EQ(cutToWidth(zurich, 1), "Z");
    EXPECT_EQ(cutToWidth(zurich, 10), zurich);
    EXPECT_EQ(cutToWidth("", 3), "");
}

TEST(TableLayout, FitsEverySizeAndNeverLetsControlCharactersThrough)
{
    TrafficState state(atAnnecy());
    fill(state, 30);
    const std::pair<int, int> sizes[] = {{24, 80}, {50, 200}, {10, 40}, {5, 30}, {3, 100}, {2, 20}, {1, 10}};
    for (const auto& [rows, cols] : sizes) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
        const auto lines = layoutTable(state, rows, cols, "warning \x1b text");
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(rows));
        for (const Line& line : lines)
            EXPECT_LE(displayWidth(plainText(line)), static_cast<std::size_t>(cols)) << plainText(line);
        expectSafe(lines);
    }
    EXPECT_TRUE(layoutTable(state, 0, 80).empty());
}

TEST(TableLayout, HelpCallsComeFirstHighlightedAndAlwaysFit)
{
    TrafficState state(atAnnecy());
    fill(state, 30);
    feed(state, addr(0xFC, 0x1A2C), ground(46.6, 6.4, 12), t0 + 800);
    for (const int rows : {24, 8, 5}) {
        SCOPED_TRACE(rows);
        const auto lines = layoutTable(state, rows, 120);
        EXPECT_EQ(lines[0][0].attr, Attr::Help);
        EXPECT_NE(plainText(lines[0]).find("HELP CALLS: 2"), std::string::npos) << plainText(lines[0]);
        EXPECT_EQ(lines[1][0].attr, Attr::Header);
        // The calls, oldest first, padded so the colour spans the screen.
        EXPECT_EQ(plainText(lines[2]).substr(0, 7), "FC:1A2B");
        EXPECT_NE(plainText(lines[2]).find("DISTRESS"), std::string::npos);
        EXPECT_EQ(lines[2][0].attr, Attr::Help);
        EXPECT_EQ(displayWidth(plainText(lines[2])), 120u);
        EXPECT_EQ(plainText(lines[3]).substr(0, 7), "FC:1A2C");
        EXPECT_NE(plainText(lines[3]).find("TECH HELP"), std::string::npos);
    }
    // Acknowledged: an ordinary row in its place by distance.
    state.acknowledge(addr(0xFC, 0x1A2B));
    const auto lines = layoutTable(state, 60, 120);
    EXPECT_NE(plainText(lines[0]).find("HELP CALLS: 1"), std::string::npos);
    const int row = find(lines, "FC:1A2B");
    ASSERT_GT(row, 3);
    EXPECT_EQ(lines[static_cast<std::size_t>(row)][0].attr, Attr::Normal);
}

TEST(TableLayout, RowsColumnsAndSectionsOfA24x80Screen)
{
    TrafficState state(atAnnecy());
    fill(state, 30);
    const auto lines = layoutTable(state, 24, 100, "the receiver is gone");
    const std::string header = plainText(lines[1]);
    for (const char* column :
         {"ADDRESS", "NAME", "TYPE", "LAT", "LON", "ALT m", "km/h", "m/s", "HDG", "KM", "BRG", "AGE s"})
        EXPECT_NE(header.find(column), std::string::npos) << column;

    // Nearest first after the help call: pilot 0 is 1.1 km north.
    const std::string first = plainText(lines[3]);
    EXPECT_EQ(first.substr(0, 7), "20:0100") << first;
    EXPECT_NE(first.find("Pilot 0"), std::string::npos);
    EXPECT_NE(first.find("paraglider"), std::string::npos);
    EXPECT_NE(first.find("45.8100"), std::string::npos);
    EXPECT_NE(first.find("1.1"), std::string::npos);
    EXPECT_NE(first.find("+1.5"), std::string::npos);

    // Too many aircraft: counted; the other sections keep their rows.
    EXPECT_GE(find(lines, " more"), 3);
    const int stations = find(lines, "STATION");
    const int thermals = find(lines, "THERMAL");
    const int messages = find(lines, "MESSAGES");
    ASSERT_GT(stations, 3);
    EXPECT_GT(thermals, stations);
    EXPECT_GT(messages, thermals);
    EXPECT_NE(plainText(lines[static_cast<std::size_t>(stations + 1)]).find("-3.5"), std::string::npos);
    EXPECT_NE(find(lines, "225/12"), -1) << "wind from 225 at 12 km/h";
    EXPECT_NE(find(lines, "Col??Station"), -1);
    EXPECT_NE(find(lines, "hello?]0;pwned? there"), -1);
    EXPECT_NE(find(lines, "08:00:00  20:0101 Pilot 1: hello"), -1);
    EXPECT_EQ(lines.back()[0].attr, Attr::Dim);
    EXPECT_NE(plainText(lines.back()).find("the receiver is gone"), std::string::npos);
}

TEST(TableLayout, WithoutAStationNoDistanceAndNewestFirst)
{
    TrafficState state;
    feed(state, addr(1, 1), tracking(45.9, 6.2), t0);
    feed(state, addr(1, 2), tracking(45.81, 6.2), t0 + 2000);
    state.tick(t0 + 5000);
    const auto lines = layoutTable(state, 10, 120);
    EXPECT_EQ(plainText(lines[1]).find(" KM "), std::string::npos);
    EXPECT_EQ(plainText(lines[2]).substr(0, 7), "01:0002");
    EXPECT_EQ(plainText(lines[3]).substr(0, 7), "01:0001");
    // Seconds since heard, last column.
    const std::string row = plainText(lines[3]);
    EXPECT_EQ(row.substr(row.find_last_not_of(' ') - 0, 1), "5");
    // An empty sky says so.
    TrafficState empty;
    EXPECT_NE(find(layoutTable(empty, 10, 80), "nothing heard yet"), -1);
}

TEST(TableLayout, SentFramesWithTheirOutcomesNewestLast)
{
    TrafficState state(atAnnecy());
    fill(state, 2);
    auto sent = [&state](std::uint64_t id, std::string what, std::optional<fanet::Address> to,
                         std::string text, std::string outcome, std::string answer) {
        traffic::SentEntry entry;
        entry.id = id;
        entry.time = t0 + static_cast<record::TimeMs>(id) * 1000;
        entry.what = std::move(what);
        entry.to = to;
        entry.text = std::move(text);
        entry.outcome = std::move(outcome);
        entry.answer = std::move(answer);
        state.noteSent(entry);
    };
    sent(1, "name", std::nullopt, "Col de la Forclaz", "accepted", "OK");
    sent(2, "message", addr(8, 0x1234), "Gr\xFC\xDF Gott\x1b[2J", "queued", "");
    sent(3, "message", std::nullopt, "full", "refused", "ERR,12,tx\x07 buffer full");
    const std::uint64_t before = state.version();
    sent(2, "message", addr(8, 0x1234), "Gr\xFC\xDF Gott\x1b[2J", "ack", "ACK,08,1234");
    EXPECT_GT(state.version(), before) << "news of a sent frame redraws";

    const auto lines = layoutTable(state, 40, 120);
    expectSafe(lines);
    const int header = find(lines, "SENT");
    ASSERT_GT(header, find(lines, "MESSAGES"));
    EXPECT_EQ(find(lines, "08:00:01  name: Col de la Forclaz  -> accepted (OK)"), header + 1);
    // The news replaced the queued line in its place; the text as UTF-8.
    EXPECT_EQ(find(lines, "08:00:02  message to 08:1234: Grüß Gott?[2J  -> ack (ACK,08,1234)"), header + 2);
    EXPECT_EQ(find(lines, "queued"), -1);
    EXPECT_EQ(find(lines, "08:00:03  message: full  -> refused (ERR,12,tx? buffer full)"), header + 3);

    // Bounded: the oldest make room.
    for (std::uint64_t id = 4; id < 4 + state.options().sentKept; ++id)
        sent(id, "weather", std::nullopt, "", "no answer", "");
    EXPECT_EQ(state.sent().size(), state.options().sentKept);
    EXPECT_EQ(state.sent().front().id, 4u);
    // A small screen keeps a row for the newest.
    const auto small = layoutTable(state, 24, 80);
    EXPECT_NE(find(small, "SENT"), -1);
    EXPECT_NE(find(small, "weather  -> no answer"), -1);
}

TEST(TableView, DrawsAboutOnceASecondAtOnceOnResizeAndTakesKeys)
{
    FakeScreen::Shared screen;
    TrafficState state(atAnnecy());
    TableView view(std::make_unique<FakeScreen>(screen), state);
    view.setStatusSource([] { return std::string("status"); });
    feed(state, addr(0xFC, 0x1A2B), ground(46.5, 6.4, 14), t0);
    feed(state, addr(1, 1), tracking(45.81, 6.2), t0);

    view.tick(t0);
    ASSERT_EQ(screen.frames.size(), 1u);
    for (record::TimeMs t = t0 + 100; t < t0 + 1000; t += 100)
        view.tick(t);
    EXPECT_EQ(screen.frames.size(), 1u) << "records and ticks within the second do not redraw";
    view.tick(t0 + 1000);
    EXPECT_EQ(screen.frames.size(), 2u);

    screen.size = {10, 60};
    screen.inputs = {Input::Resized};
    view.tick(t0 + 1100);
    ASSERT_EQ(screen.frames.size(), 3u);
    EXPECT_EQ(screen.frames.back().size(), 10u);
    EXPECT_NE(plainText(screen.frames.back().back()).find("status"), std::string::npos);

    screen.inputs = {Input::Acknowledge};
    view.tick(t0 + 1200);
    EXPECT_EQ(state.helpCalls(), 0u);
    ASSERT_EQ(screen.frames.size(), 4u);
    EXPECT_NE(screen.frames.back()[0][0].attr, Attr::Help);

    EXPECT_FALSE(view.quitRequested());
    screen.inputs = {Input::Quit};
    view.tick(t0 + 1300);
    EXPECT_TRUE(view.quitRequested());
}

TEST(StreamCapture, KeepsWarningsForAfterTheScreenAndShowsTheLastLine)
{
    std::ostringstream real;
    real << "before\n";
    {
        StreamCapture capture(real, 34);
        real << "tarvo-cli: the receiver is gone\n";
        EXPECT_EQ(capture.lastLine(), "tarvo-cli: the receiver is gone");
        real << "tarvo-cli: the receiver\x1b is back\n\n";
        EXPECT_EQ(capture.lastLine(), "tarvo-cli: the receiver? is back");
        EXPECT_EQ(real.str(), "before\n") << "nothing reaches the stream meanwhile";
    }
    // Bounded: the newest 34 bytes, and a note that some were left out.
    EXPECT_EQ(real.str(),
              "before\n(32 earlier bytes of messages left out)\ntarvo-cli: the receiver\x1b is back\n\n");
    real << "after\n";
    EXPECT_NE(real.str().find("after"), std::string::npos);
}

} // namespace
} // namespace tarvo::terminal
