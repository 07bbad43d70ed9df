// The line rules: field counts and digit limits, hex of either case, odd
// digits, length mismatch, what an error keeps, odd bytes anywhere in a line,
// and payloads of every length for every type.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/fanet/fanet_test_support.h"

namespace tarvo::fanet {
namespace {

using test::errorOf;
using test::frameLine;
using test::frameOf;

// An eleven-byte tracking payload (type 1, length B) that decodes with an altitude of 441 m,
// reused wherever a valid body is needed.
const std::string kTrackingPayload = "601A43330F06B91100008C";

// A line that must be rejected as Malformed before any payload is kept, with the exact detail text
// expected.
struct MalformedCase {
    const char* legend;
    std::string line;
    const char* detail;
};

TEST(FanetLine, MalformedLines)
{
    using namespace std::string_literals;
    // Each case breaks one rule: the code's shape, the field count (7 without and 10 with a
    // destination, trailing empty fields counted), a numeric field's digit limit, a flag's value,
    // or the payload hex. NUL and high bytes are rejected wherever they fall, and neither ends the
    // line.
    const std::vector<MalformedCase> cases{
        {"empty", "", "not '#' and a three-letter code"},
        {"hash alone", "#", "not '#' and a three-letter code"},
        {"no hash", "FNF 1,1,1,0,0,0,", "not '#' and a three-letter code"},
        {"lower-case code", "#fnf 1,1,1,0,0,0,", "not '#' and a three-letter code"},
        {"NUL in the code", "#F\0F 1,1,1,0,0,0,"s, "not '#' and a three-letter code"},
        {"high byte in the code", "#F\xC3\x9C 1,1,1,0,0,0,", "not '#' and a three-letter code"},
        {"code run on", "#FNFX 1,1,1,0,0,0,", "no space after the three-letter code"},
        {"code alone", "#FNF", "expected 7 or 10 fields, found 1"},
        {"code and space", "#FNF ", "expected 7 or 10 fields, found 1"},
        {"six fields", "#FNF 1,1,1,0,0,0", "expected 7 or 10 fields, found 6"},
        {"eight fields", "#FNF 1,1,1,0,0,0,,", "expected 7 or 10 fields, found 8"},
        {"nine fields", "#FNF 1,1,0,0,0,0,,11,1FE3", "expected 7 or 10 fields, found 9"},
        {"eleven fields", "#FNF 1,1,0,0,0,0,,11,1FE3,1,", "expected 7 or 10 fields, found 11"},
        {"3-digit destination manufacturer", "#FNF 1,1,0,0,0,0,,111,1FE3,1",
         "destination manufacturer is not 1-2 hex digits"},
        {"empty destination device", "#FNF 1,1,0,0,0,0,,11,,1",
         "destination device id is not 1-4 hex digits"},
        {"5-digit destination device", "#FNF 1,1,0,0,0,0,,11,1FE30,1",
         "destination device id is not 1-4 hex digits"},
        {"acknowledgement 2", "#FNF 1,1,0,0,0,0,,11,1FE3,2", "acknowledgement flag is not 0 or 1"},
        {"empty acknowledgement", "#FNF 1,1,0,0,0,0,,11,1FE3,", "acknowledgement flag is not 0 or 1"},
        {"line end after the acknowledgement", "#FNF 1,1,0,0,0,0,,11,1FE3,1\r",
         "acknowledgement flag is not 0 or 1"},
        {"empty manufacturer", "#FNF ,1,1,0,0,0,", "manufacturer is not 1-2 hex digits"},
        {"3-digit manufacturer", "#FNF 011,1,1,0,0,0,", "manufacturer is not 1-2 hex digits"},
        {"5-digit device", "#FNF 1,01234,1,0,0,0,", "device id is not 1-4 hex digits"},
        {"empty device", "#FNF 1,,1,0,0,0,", "device id is not 1-4 hex digits"},
        {"non-hex device", "#FNF 1,1G,1,0,0,0,", "device id is not 1-4 hex digits"},
        {"space in a field", "#FNF 1, 1,1,0,0,0,", "device id is not 1-4 hex digits"},
        {"broadcast 2", "#FNF 1,1,2,0,0,0,", "broadcast flag is not 0 or 1"},
        {"broadcast 2 digits", "#FNF 1,1,01,0,0,0,", "broadcast flag is not 0 or 1"},
        {"empty signature", "#FNF 1,1,1,,0,0,", "signature is not 1-8 hex digits"},
        {"9-digit signature", "#FNF 1,1,1,000000000,0,0,", "signature is not 1-8 hex digits"},
        {"3-digit type", "#FNF 1,1,1,0,001,0,", "type is not 1-2 hex digits"},
        {"3-digit length", "#FNF 1,1,1,0,0,000,", "length is not 1-2 hex digits"},
        {"empty length", "#FNF 1,1,1,0,0,,", "length is not 1-2 hex digits"},
        {"odd payload digits", "#FNF 1,1,1,0,2,2,414", "odd number of payload digits"},
        {"non-hex payload", "#FNF 1,1,1,0,2,2,4G42", "payload holds a non-hex digit"},
        {"line end left on", "#FNF 1,1,1,0,2,1,41\r", "odd number of payload digits"},
        {"NUL in the payload",
         "#FNF 1,1,1,0,2,2,41\0"s
         "2",
         "payload holds a non-hex digit"},
        {"NUL in a number",
         "#FNF 1\0"s
         ",1,1,0,0,0,",
         "manufacturer is not 1-2 hex digits"},
        {"high byte in the payload", "#FNF 1,1,1,0,2,2,41\xC3\xA4", "payload holds a non-hex digit"},
        {"256 bytes", "#FNF 1,1,1,0,2,FF," + std::string(512, 'A'), "payload longer than 255 bytes"},
    };
    // Every malformed line gives kind Malformed and keeps no payload, whichever field failed.
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.legend);
        const Error e = errorOf(c.line);
        EXPECT_EQ(e.kind, ErrorKind::Malformed);
        EXPECT_EQ(e.detail, c.detail);
        EXPECT_FALSE(e.payload);
    }
}

TEST(FanetLine, ErrorsKeepWhatCouldBeRead)
{
    // Broadcast flag 2 fails after the manufacturer and device were read, so the source survives
    // while the type, read later, stays empty.
    const Error flag = errorOf("#FNF 11,2B5,2,0,1,B," + kTrackingPayload);
    EXPECT_EQ(flag.src, (Address{0x11, 0x2B5}));
    EXPECT_FALSE(flag.type);

    // A line that is well formed apart from its length field keeps the source, the type and the 4
    // decoded bytes, and is reported as Length rather than Malformed.
    const Error length = errorOf("#FNF 11,2B5,1,0,2,5,41424344");
    EXPECT_EQ(length.kind, ErrorKind::Length);
    EXPECT_EQ(length.detail, "length field says 5 bytes, payload has 4");
    EXPECT_EQ(length.src, (Address{0x11, 0x2B5}));
    EXPECT_EQ(length.type, 2);
    ASSERT_TRUE(length.payload);
    EXPECT_EQ(length.payload->size, 4);
    EXPECT_EQ((*length.payload)[3], 0x44);

    // An empty payload under length 1 is a Length error too, not a Short one.
    EXPECT_EQ(errorOf("#FNF 1,1,1,0,0,1,").kind, ErrorKind::Length);
}

TEST(FanetLine, HexOfEitherCaseWithOrWithoutLeadingZeros)
{
    const Frame upper = frameOf("#FNF 2B,C9E,1,ABCDEF12,1,B," + kTrackingPayload);
    const Frame lower = frameOf("#FNF 2b,c9e,1,abcdef12,1,b,601a43330f06b91100008c");
    const Frame padded = frameOf("#FNF 2B,0C9E,1,ABCDEF12,01,0B," + kTrackingPayload);
    // Case and leading zeros make no difference to any field or to the decoded body.
    for (const Frame* f : {&upper, &lower, &padded}) {
        EXPECT_EQ(f->src, (Address{0x2B, 0xC9E}));
        EXPECT_EQ(f->signature, 0xABCDEF12u);
        EXPECT_EQ(f->type, 1);
        EXPECT_EQ(f->payload.size, 11);
        EXPECT_EQ(std::get<Tracking>(f->body).alt_m, 441);
    }
    // Every source field is at its digit limit; type 2 with an empty payload still decodes as a
    // frame, since frameOf would fail otherwise.
    EXPECT_EQ(frameOf("#FNF FF,FFFF,0,FFFFFFFF,2,0,").signature, 0xFFFFFFFFu);
}

// A module in promiscuous mode appends the destination of a frame addressed
// to another station: the frame is decoded as any other, with its
// destination and whether an acknowledgement was asked for.
TEST(FanetLine, PromiscuousFramesCarryTheirDestination)
{
    // Ten fields: destination manufacturer 8, device 4C and acknowledgement 1, with the broadcast
    // flag 0.
    const Frame message = frameOf("#FNF 11,2B5,0,0,3,4,00596573,8,4C,1");
    EXPECT_EQ(message.src, (Address{0x11, 0x2B5}));
    EXPECT_FALSE(message.broadcast);
    EXPECT_EQ(message.dest, (Address{0x08, 0x4C}));
    EXPECT_TRUE(message.ack_requested);
    EXPECT_EQ(std::get<Message>(message.body).text, "Yes");

    // Lower-case hex is accepted in the destination fields as well.
    const Frame tracking = frameOf("#FNF 20,c9e,0,0,1,b," + kTrackingPayload + ",fc,1a2b,0");
    EXPECT_EQ(tracking.dest, (Address{0xFC, 0x1A2B}));
    EXPECT_FALSE(tracking.ack_requested);
    EXPECT_EQ(std::get<Tracking>(tracking.body).alt_m, 441);

    // A zero-length type 0 payload decodes with its destination kept.
    const Frame ack = frameOf("#FNF 8,4C,0,0,0,0,,11,2B5,0");
    EXPECT_EQ(ack.payload.size, 0);
    EXPECT_EQ(ack.dest, (Address{0x11, 0x2B5}));

    // Seven fields leave the destination empty and no acknowledgement requested.
    const Frame plain = frameOf("#FNF 11,2B5,0,0,3,4,00596573");
    EXPECT_FALSE(plain.dest);
    EXPECT_FALSE(plain.ack_requested);

    // The payload's own rules hold as in seven fields.
    const Error shortFrame = errorOf("#FNF 1,1,0,0,1,3,010203,2,2,1");
    EXPECT_EQ(shortFrame.kind, ErrorKind::Short);
    EXPECT_EQ(shortFrame.payload->size, 3);
    // The length check applies in both directions: a field larger or smaller than the payload
    // gives a Length error.
    EXPECT_EQ(errorOf("#FNF 1,1,0,0,2,5,41424344,2,2,1").kind, ErrorKind::Length);
    EXPECT_EQ(errorOf("#FNF 1,1,0,0,2,2,41,2,2,1").kind, ErrorKind::Length);
}

TEST(FanetLine, FullPayloadOf255Bytes)
{
    // 510 lower-case digits give 255 bytes of 0xAA, the most a two-digit length field can state,
    // and the Name body keeps them unchanged as 255 characters.
    const Frame frame = frameOf("#FNF 1,1,1,0,2,FF," + std::string(510, 'a'));
    EXPECT_EQ(frame.payload.size, 255);
    EXPECT_EQ(frame.payload[254], 0xAA);
    EXPECT_EQ(std::get<Name>(frame.body).text, std::string(255, '\xAA'));
}

TEST(FanetLine, RepliesKeepTheirFields)
{
    using namespace std::string_literals;
    // Codes other than FNF give a ReceiverReply: the text after the space is split on commas, and
    // the fields are not checked.
    const auto err = std::get<ReceiverReply>(decodeLine("#FNR ERR,12,unknown command"));
    EXPECT_EQ(err.code, "FNR");
    EXPECT_EQ(err.fields, (std::vector<std::string>{"ERR", "12", "unknown command"}));
    // A bare code with nothing after it gives no fields.
    const auto bare = std::get<ReceiverReply>(decodeLine("#DGP"));
    EXPECT_EQ(bare.code, "DGP");
    EXPECT_TRUE(bare.fields.empty());
    // NUL and 0xFF bytes stay in their fields, and a trailing comma yields a final empty field.
    const auto odd = std::get<ReceiverReply>(decodeLine("#FNR MSG,1,\0\xFF,"s));
    EXPECT_EQ(odd.fields, (std::vector<std::string>{"MSG", "1", "\0\xFF"s, ""}));
}

// Every type with every payload length up to 40 of random bytes, all-zero and
// all-one bytes: a frame or a short frame, never anything read past the end
// (the native build runs this under AddressSanitizer).
TEST(FanetLine, AnyPayloadGivesAFrameOrAShortError)
{
    // A fixed seed makes any failing random payload repeat from run to run.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> byte(0, 255);
    static constexpr char digits[] = "0123456789ABCDEF";
    // Types 0 to 12 with payload lengths 0 to 40; fill 0 gives zero bytes, fill 1 gives 0xFF bytes
    // and fill 2 random ones.
    for (unsigned type = 0; type <= 12; ++type) {
        for (std::size_t length = 0; length <= 40; ++length) {
            for (int fill = 0; fill < 3; ++fill) {
                std::string hex;
                for (std::size_t i = 0; i < length; ++i) {
                    const int b = fill == 0 ? 0 : fill == 1 ? 0xFF : byte(random);
                    // High nibble first, then low nibble, so 0xA5 becomes 'A' '5'.
                    hex += digits[b >> 4];
                    hex += digits[b & 0xF];
                }
                const std::string line = frameLine(type, hex);
                const Decoded decoded = decodeLine(line);
                // A decoded frame must report exactly the number of bytes given.
                if (const auto* frame = std::get_if<Frame>(&decoded)) {
                    EXPECT_EQ(frame->payload.size, length) << line;
                    continue;
                }
                // Anything other than a frame must be an Error of kind Short, and that error must
                // carry the whole payload.
                const auto* error = std::get_if<Error>(&decoded);
                ASSERT_NE(error, nullptr) << line;
                EXPECT_EQ(error->kind, ErrorKind::Short) << line << ": " << error->detail;
                EXPECT_EQ(error->payload->size, length) << line;
            }
        }
    }
}

} // namespace
} // namespace tarvo::fanet
