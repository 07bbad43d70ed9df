/*
 * Tests that turn message text, station names and weather reports into transmit commands for the
 * receiver module, checking the exact "#FNT" line for each accepted input and the refusal text for
 * each rejected one. commandOf folds the built variant into one string, so accepted and refused
 * cases compare in a single table. heard rewrites a transmit command as a receive line and decodes
 * it with fanet::decodeLine, so the second test can check that a payload survives the trip back.
 */
#include <gtest/gtest.h>

#include <string>

#include "fanet/record.h"
#include "send/outgoing.h"

namespace tarvo::send {
namespace {

// A refusal gets the "refused: " prefix so it can never equal a command; the variant has only two
// alternatives, so anything else is the Outgoing.
std::string commandOf(const std::variant<Outgoing, Refusal>& built)
{
    if (const auto* refusal = std::get_if<Refusal>(&built)) return "refused: " + refusal->text;
    return std::get<Outgoing>(built).command;
}

// The frame as a receiver would report it, read back by the real decoder.
fanet::Frame heard(const std::string& command)
{
    // "#FNT type,dm,dd,fwd,ack,len,payload\n" -> "#FNF 1,1,1,0,type,len,payload"
    std::vector<std::string> fields;
    std::string field;
    // The slice drops the five characters "#FNT " and the final newline: "#FNT
    // 3,0,0,0,0,3,004869\n" becomes "3,0,0,0,0,3,004869", which is then split at each comma.
    for (const char c : command.substr(5, command.size() - 6)) {
        if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it, so it is pushed once the loop ends.
    fields.push_back(field);
    // Following the mapping above, field 0 is the type, 5 the length and 6 the payload; the
    // leading receive fields are fixed values.
    const std::string line = "#FNF 1,1,1,0," + fields[0] + "," + fields[5] + "," + fields[6];
    const fanet::Decoded decoded = fanet::decodeLine(line);
    const auto* frame = std::get_if<fanet::Frame>(&decoded);
    EXPECT_NE(frame, nullptr) << line;
    // When decoding fails, the expectation reports the line and a default Frame is returned, so
    // the caller is never handed a null pointer.
    return frame != nullptr ? *frame : fanet::Frame{};
}

// Concatenates text times times; zero or a negative count gives an empty string.
std::string repeated(std::string_view text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(Outgoing, MessagesAndNamesAsTheModuleTakesThem)
{
    const fanet::Address peer{0x11, 0x1FE3};
    // Messages are type 3 and names type 2; with no addressee, or the everyone address, dm and dd
    // are 0. The length is hex. Message payloads start with a 00 byte that names lack, which is
    // why a message holds 126 bytes and a name 127: 126 'a' plus that byte is 127, written 7F.
    const struct {
        std::variant<Outgoing, Refusal> built;
        std::string command;
    } cases[] = {
        {messageFrame("Hello", std::nullopt, false), "#FNT 3,0,0,0,0,6,0048656C6C6F\n"},
        {messageFrame("Hello", peer, true), "#FNT 3,11,1FE3,0,1,6,0048656C6C6F\n"},
        {messageFrame("Hello", peer, false), "#FNT 3,11,1FE3,0,0,6,0048656C6C6F\n"},
        {nameFrame("Forclaz"), "#FNT 2,0,0,0,0,7,466F72636C617A\n"},
        // Windows-1252, not UTF-8: é is E9, € is 80.
        {messageFrame("\xC3\xA9\xE2\x82\xAC", std::nullopt, false), "#FNT 3,0,0,0,0,3,00E980\n"},
        {messageFrame(std::string(126, 'a'), std::nullopt, false),
         "#FNT 3,0,0,0,0,7F,00" + repeated("61", 126) + "\n"},
        {messageFrame(std::string(127, 'a'), std::nullopt, false),
         "refused: the message is 127 bytes in Windows-1252; at most 126 fit in one frame"},
        {messageFrame(std::string(126, 'a') + "\xC3\xA9", std::nullopt, false),
         "refused: the message is 127 bytes in Windows-1252; at most 126 fit in one frame"},
        {nameFrame(std::string(128, 'n')),
         "refused: the name is 128 bytes in Windows-1252; at most 127 fit in one frame"},
        {messageFrame("ok \xE2\x9C\x93", std::nullopt, false),
         "refused: the text holds '\xE2\x9C\x93' (U+2713), which Windows-1252 has no character for; FANET "
         "text "
         "is Windows-1252"},
        {messageFrame("bad \xFF", std::nullopt, false),
         "refused: the text holds text that is not valid UTF-8, which Windows-1252 has no character for; "
         "FANET text is Windows-1252"},
        {messageFrame("Hi", std::nullopt, true),
         "refused: an acknowledgement needs an addressee (--to) other than 00:0000, everyone"},
        // 00:0000 is everyone: a broadcast, never one that waits for an acknowledgement.
        {messageFrame("Hi", fanet::Address{}, true),
         "refused: an acknowledgement needs an addressee (--to) other than 00:0000, everyone"},
        {messageFrame("Hi", fanet::Address{}, false), "#FNT 3,0,0,0,0,3,004869\n"},
        // Nothing that moves or cuts the text on other pilots' devices.
        {messageFrame("a\rb", std::nullopt, false),
         "refused: the text holds a control character (U+000D); a message or name is one line of visible "
         "characters"},
        {messageFrame("a\nb", peer, false),
         "refused: the text holds a control character (U+000A); a message or name is one line of visible "
         "characters"},
        {messageFrame("\x1B[2J", std::nullopt, false),
         "refused: the text holds a control character (U+001B); a message or name is one line of visible "
         "characters"},
        {messageFrame(std::string("a\0b", 3), std::nullopt, false),
         "refused: the text holds a control character (U+0000); a message or name is one line of visible "
         "characters"},
        {messageFrame("a\xC2\x9B"
                      "b",
                      std::nullopt, false),
         "refused: the text holds a control character (U+009B); a message or name is one line of visible "
         "characters"},
        {nameFrame("Fo\x7F"),
         "refused: the text holds a control character (U+007F); a message or name is one line of visible "
         "characters"},
        {nameFrame(""), "refused: the name is empty"},
    };
    // Each built value must equal either its command or its refusal text.
    for (const auto& c : cases)
        EXPECT_EQ(commandOf(c.built), c.command);
}

TEST(Outgoing, TheLongestMessageAndTheWeatherDecodeBack)
{
    // 125 'a' plus é is 127 bytes of UTF-8 but 126 in Windows-1252, the longest message that fits,
    // and é must come back as the single byte E9.
    const auto longest = messageFrame(std::string(125, 'a') + "\xC3\xA9", std::nullopt, false);
    const auto message = std::get<fanet::Message>(heard(commandOf(longest)).body);
    EXPECT_EQ(message.text, std::string(125, 'a') + "\xE9");

    // Humidity is left unset here, so the decoded service must not carry it.
    fanet::ServiceReport report;
    report.latitude = 46.5;
    report.longitude = 7.25;
    report.windHeadingDegrees = 270;
    report.windKmh = 18;
    report.gustsKmh = 30;
    report.temperatureCelsius = 12.5;
    const auto weather = weatherFrame(report);
    const auto service = std::get<fanet::Service>(heard(commandOf(weather)).body);
    // Position, wind and temperature must survive the trip; the tolerances below allow for
    // rounding inside the frame.
    ASSERT_TRUE(service.position && service.wind_speed_kmh && service.temp_c);
    EXPECT_NEAR(service.position->lat_deg, 46.5, 1e-4);
    EXPECT_NEAR(*service.wind_speed_kmh, 18, 0.5);
    EXPECT_NEAR(*service.wind_gust_kmh, 30, 0.5);
    EXPECT_NEAR(*service.wind_heading_deg, 270, 2);
    EXPECT_NEAR(*service.temp_c, 12.5, 0.5);
    EXPECT_FALSE(service.humidity_pct);
}

} // namespace
} // namespace tarvo::send
