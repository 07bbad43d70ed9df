// Name, message, remote configuration, both hardware info forms, ACK and
// unknown types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fanet/fanet_test_support.h"

namespace tarvo::fanet {
namespace {

using test::bodyOf;
using test::errorOf;
using test::frameLine;
using test::frameOf;

TEST(FanetText, NameAndMessageEndAtNul)
{
    // The text ends at the first zero byte, so the "CD" bytes after it are dropped. An empty
    // payload is accepted for a name and gives an empty string.
    EXPECT_EQ(bodyOf<Name>(frameLine(2, "4142004344")).text, "AB");
    EXPECT_EQ(bodyOf<Name>(frameLine(2, "")).text, "");
    // Bytes above 0x7F are kept as they are; the decoder does no character conversion of its own.
    EXPECT_EQ(bodyOf<Name>(frameLine(2, "80FF0A")).text, "\x80\xFF\n"); // raw bytes, converted by consumers

    // The first payload byte is the message subtype. The text starts after it and is cut at the
    // zero byte, so the trailing FF is not part of "Hi".
    const auto message = bodyOf<Message>(frameLine(3, "05486900FF"));
    EXPECT_EQ(message.subtype, 5);
    EXPECT_EQ(message.text, "Hi");
    EXPECT_EQ(bodyOf<Message>(frameLine(3, "01")).text, "");
    // A message with no bytes fails as too short because the subtype byte is required. A lone
    // subtype byte gives empty text.
    EXPECT_EQ(errorOf(frameLine(3, "")).detail, "type 3 (message) needs 1 payload bytes, got 0");
}

TEST(FanetRemoteConfig, SubtypeWithRawPayload)
{
    // Remote configuration leaves its payload undecoded. The frame's payload still holds all three
    // bytes, the subtype included, and the body only records the subtype.
    const Frame frame = frameOf(frameLine(6, "07AABB"));
    EXPECT_EQ(std::get<RemoteConfig>(frame.body).subtype, 7);
    EXPECT_EQ(frame.payload.size, 3);
    EXPECT_EQ(frame.payload[2], 0xBB);
    EXPECT_EQ(frameName(frame.body), "remote_config");
    EXPECT_EQ(errorOf(frameLine(6, "")).kind, ErrorKind::Short);
}

TEST(FanetHwInfoLegacy, BuildDateAndUptime)
{
    // The two bytes after the device form the little-endian word 0x0A67. Bit 15 is the
    // experimental flag (0), bits 14-9 the years after 2019 (5, giving 2024), bits 8-5 the month
    // (3) and bits 4-0 the day (7).
    const auto plain = bodyOf<HwInfoLegacy>(frameLine(8, "01670A"));
    EXPECT_EQ(plain.device, 1);
    EXPECT_EQ(plain.build.year, 2024);
    EXPECT_EQ(plain.build.month, 3);
    EXPECT_EQ(plain.build.day, 7);
    EXPECT_FALSE(plain.build.experimental);
    EXPECT_FALSE(plain.uptime_s);

    // An all-ones word gives experimental, year offset 63, month 15 and day 31. The decoder passes
    // each field through unchecked.
    const auto experimental = bodyOf<HwInfoLegacy>(frameLine(8, "02FFFF2F00"));
    EXPECT_TRUE(experimental.build.experimental);
    EXPECT_EQ(experimental.build.year, 2019 + 63);
    EXPECT_EQ(experimental.build.month, 15); // raw field, not checked
    EXPECT_EQ(experimental.build.day, 31);
    EXPECT_EQ(experimental.uptime_s, 60); // 0x002F: bits 15-4 are 2 steps of 30 s

    EXPECT_EQ(bodyOf<HwInfoLegacy>(frameLine(8, "000000FFFF")).uptime_s, 4095 * 30);
    // Uptime is read only when two more bytes follow the three fixed ones. A single trailing byte
    // is left unread and is not an error.
    EXPECT_FALSE(bodyOf<HwInfoLegacy>(frameLine(8, "0000000F")).uptime_s); // 1 byte is no uptime
    EXPECT_EQ(errorOf(frameLine(8, "0000")).detail, "type 8 (hw_info_legacy) needs 3 payload bytes, got 2");
}

TEST(FanetHwInfo, EveryHeaderBitInOrder)
{
    // Header 0x79 sets bit 6 (device and build), bit 5 (ICAO), bit 4 (uptime), bit 3 (RSSI with
    // its address) and bit 0 (extended header). The data follows with the extended header first,
    // then in the order shown.
    const auto all = bodyOf<HwInfo>(frameLine(10, "79"
                                                  "C3"
                                                  "12670A"
                                                  "563412"
                                                  "3412"
                                                  "7F"
                                                  "FC3412"));
    EXPECT_FALSE(all.ping_pong);
    EXPECT_EQ(all.extended_header, 0xC3);
    EXPECT_EQ(all.device, 0x12);
    ASSERT_TRUE(all.build);
    EXPECT_EQ(all.build->year, 2024);
    EXPECT_EQ(all.icao, 0x123456u);
    EXPECT_EQ(all.uptime_min, 0x1234);
    EXPECT_EQ(all.rssi_dbm, 127 - 50);
    // The RSSI address is a manufacturer byte followed by a little-endian device word, so FC 34 12
    // gives 0xFC and 0x1234.
    EXPECT_EQ(all.rssi_of, (Address{0xFC, 0x1234}));

    // Bit 7 alone marks a ping-pong request with no data bits, so every optional field stays
    // empty.
    const auto ping = bodyOf<HwInfo>(frameLine(10, "80"));
    EXPECT_TRUE(ping.ping_pong);
    EXPECT_FALSE(ping.device);
    EXPECT_FALSE(ping.extended_header);
    EXPECT_FALSE(ping.uptime_min);

    // The RSSI byte is read as signed and 50 is subtracted, so 0x80 gives -128 - 50.
    EXPECT_EQ(bodyOf<HwInfo>(frameLine(10, "08800101FF")).rssi_dbm, -128 - 50);
    EXPECT_EQ(bodyOf<HwInfo>(frameLine(10, "20FFFFFF")).icao, 0xFFFFFFu);
    // A request's bits ask for data; none follows, and bytes that do are not read as data.
    const auto request = bodyOf<HwInfo>(frameLine(10, "D9"
                                                      "5A"
                                                      "01670A"
                                                      "FFFF"));
    EXPECT_TRUE(request.ping_pong);
    // The header keeps every request bit as sent, and the extended header named by bit 0 is still
    // read. Only the data bytes that bits 6 and 4 would select are skipped.
    EXPECT_EQ(request.header, 0xD9);
    EXPECT_EQ(request.extended_header, 0x5A);
    EXPECT_FALSE(request.device);
    EXPECT_FALSE(request.uptime_min);
    // A one-byte request with every data bit set still decodes, because a request needs no data
    // bytes.
    EXPECT_TRUE(bodyOf<HwInfo>(frameLine(10, "F8")).ping_pong);
}

TEST(FanetHwInfo, ShortFrames)
{
    // Each pair is a payload and the byte count reported as needed. The header alone needs 1, and
    // the extended header bit makes it 2. Device and build make it 1 + 3, and the RSSI byte with
    // its 3-byte address adds 4 to the 10 bytes before it. The "got" count is the hex length
    // halved.
    const std::vector<std::pair<std::string, std::size_t>> cases{
        {"", 1}, {"01", 2}, {"40670A", 4}, {"79C312670A5634123412", 14}, {"08E211E3", 5},
    };
    for (const auto& [hex, needed] : cases) {
        SCOPED_TRACE(hex);
        const Error e = errorOf(frameLine(10, hex));
        EXPECT_EQ(e.kind, ErrorKind::Short);
        EXPECT_EQ(e.detail, "type 10 (hw_info) needs " + std::to_string(needed) + " payload bytes, got " +
                                std::to_string(hex.size() / 2));
    }
}

TEST(FanetOtherTypes, AckIgnoresBytesUnknownKeepsThem)
{
    // An ACK body has no fields, so its two payload bytes are accepted without being decoded.
    EXPECT_TRUE(std::holds_alternative<Ack>(frameOf(frameLine(0, "0102")).body));
    // Types above 10 decode to Unknown, which keeps the type number and the raw payload.
    for (const unsigned type : {11u, 0x3Fu, 0x40u, 0xFFu}) {
        const Frame frame = frameOf(frameLine(type, "0102"));
        EXPECT_EQ(frame.type, type);
        EXPECT_TRUE(std::holds_alternative<Unknown>(frame.body));
        EXPECT_EQ(frameName(frame.body), "unknown");
        EXPECT_EQ(frame.payload.size, 2);
    }
    // An empty payload on an unknown type is still a frame, not a short error.
    EXPECT_TRUE(std::holds_alternative<Unknown>(frameOf(frameLine(12, "")).body));
}

TEST(FanetOtherTypes, FrameNamesFollowTheTypes)
{
    // The ACK line is written out by hand with an empty payload. The others use frameLine with a
    // payload long enough for each type's decoder, so every body alternative is reached.
    const std::vector<std::pair<std::string, std::string_view>> cases{
        {"#FNF 1,1,1,0,0,0,", "ack"},
        {frameLine(1, "0000000000000000000000"), "tracking"},
        {frameLine(2, "41"), "name"},
        {frameLine(3, "00"), "message"},
        {frameLine(4, "80"), "service"},
        {frameLine(5, "0C00"), "landmarks"},
        {frameLine(6, "00"), "remote_config"},
        {frameLine(7, "00000000000000"), "ground_tracking"},
        {frameLine(8, "000000"), "hw_info_legacy"},
        {frameLine(9, "0000000000000000000000"), "thermal"},
        {frameLine(10, "00"), "hw_info"},
    };
    for (const auto& [line, name] : cases)
        EXPECT_EQ(frameName(frameOf(line).body), name) << line;
}

} // namespace
} // namespace tarvo::fanet
