/*
 * Runs the receiver session against FakePort, which hands over scripted input in small reads and
 * records what is written. The session stays silent until the enable command appears, then writes
 * enableAnswer and the seeded TrafficGenerator lines. A SendSchedule paces these lines, and every
 * written byte is also passed to the sent callback. The stop predicate, a frame count, a duration
 * or a failed port ends the session. EnableDetector and SendSchedule are also tested on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/enable_detector.h"
#include "sim/receiver_session.h"
#include "sim/send_schedule.h"
#include "sim/traffic_generator.h"

namespace tarvo::sim {
namespace {

// A port whose far end is this test: it hands over `incoming` a few bytes
// per read, takes at most `writeChunk` bytes per write, and keeps them.
class FakePort final : public ReceiverPort {
  public:
    std::string incoming;
    std::size_t readChunk = 3;
    // The default writeChunk takes whole writes; smaller values force the session to write the
    // rest of a line again.
    std::size_t writeChunk = 1 << 20;
    std::string written;
    int waits = 0;
    int finishes = 0;
    bool failOnWrite = false;

    void wait(std::chrono::milliseconds, bool) override { ++waits; }
    std::size_t read(std::span<std::uint8_t> buffer) override
    {
        // Once incoming is used up, n is zero, so every later read returns 0.
        const std::size_t n = std::min({readChunk, buffer.size(), incoming.size() - readPos_});
        std::copy_n(incoming.begin() + static_cast<std::ptrdiff_t>(readPos_), n, buffer.begin());
        readPos_ += n;
        return n;
    }
    std::size_t write(std::string_view bytes) override
    {
        // failed_ stays set, so failed() reports the port as broken from the first failing write
        // on.
        if (failOnWrite) {
            failed_ = true;
            return 0;
        }
        const std::size_t n = std::min(writeChunk, bytes.size());
        written.append(bytes.substr(0, n));
        return n;
    }
    void finish(std::chrono::milliseconds) override { ++finishes; }
    bool failed() const override { return failed_; }
    std::string error() const override { return "broken"; }

  private:
    std::size_t readPos_ = 0;
    bool failed_ = false;
};

// Seed 9 matches expectedTraffic(9, ...), and 1e9 frames a second makes every pacing wait
// effectively zero.
SessionOptions fastOptions(std::uint64_t frames)
{
    SessionOptions options;
    options.seed = 9;
    options.schedule = SendSchedule::framesPerSecond(1e9);
    options.frameCount = frames;
    return options;
}

// The generator's lines up to and including the n-th frame.
std::string expectedTraffic(std::uint64_t seed, std::uint64_t frames)
{
    TrafficGenerator generator(seed, false);
    std::string bytes;
    while (frames > 0) {
        const TrafficLine line = generator.next();
        bytes += line.bytes;
        frames -= line.frame ? 1 : 0;
    }
    return bytes;
}

// Each line keeps its '\n'; bytes after the last newline are reported as a failure, not returned.
std::vector<std::string> linesOf(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(bytes.substr(start, end + 1 - start));
    EXPECT_EQ(start, bytes.size()) << "bytes after the last line";
    return lines;
}

TEST(ReceiverSession, SilentUntilTheEnableCommand)
{
    FakePort port;
    // A zero argument, a missing argument, a missing '#' and a space after '#' are all rejected.
    // Only the predicate, true on its 201st call, ends the session.
    port.incoming = "#DGP 0\n\r#DGP\n\rDGP 1\n\r# DGP 1\n";
    std::string sent;
    int asked = 0;
    const SessionEnd end = runReceiverSession(
        port, fastOptions(10), [&](std::string_view b) { sent += b; }, [&] { return ++asked > 200; });
    EXPECT_EQ(end, SessionEnd::Stopped);
    EXPECT_EQ(port.written, "");
    EXPECT_EQ(sent, "");
}

TEST(ReceiverSession, AnswersThenSendsExactlyTheCountedFrames)
{
    // Whole, 7-byte and 1-byte writes must all give identical output, so partial writes are
    // resumed exactly where they stopped.
    for (std::size_t chunk : {std::size_t{1} << 20, std::size_t{7}, std::size_t{1}}) {
        FakePort port;
        port.incoming = "\x01junk#DGP 1\n\r";
        port.writeChunk = chunk;
        std::string sent;
        const SessionEnd end = runReceiverSession(
            port, fastOptions(200), [&](std::string_view b) { sent += b; }, [] { return false; });
        EXPECT_EQ(end, SessionEnd::Finished);
        // The answer is written once, first, followed by the traffic up to and including the 200th
        // frame and nothing after it.
        EXPECT_EQ(port.written, std::string(enableAnswer) + expectedTraffic(9, 200)) << "chunk " << chunk;
        EXPECT_EQ(sent, port.written);
        EXPECT_EQ(port.finishes, 1);
    }
}

TEST(ReceiverSession, EveryEnableCommandIsAnsweredBetweenLines)
{
    FakePort port;
    // The command split over reads, then twice more with other line ends.
    port.incoming = "#DG";
    port.incoming += "P 1\r";
    port.incoming += std::string(600, 'x') + "#DGP 1\r\n" + std::string(900, 'y') + "#DGP 1\n";
    port.readChunk = 2;
    port.writeChunk = 5;
    runReceiverSession(
        port, fastOptions(3000), [](std::string_view) {}, [] { return false; });

    int answers = 0;
    std::string traffic;
    // Because linesOf splits on newlines and every non-answer line must start with '#', an answer
    // that cut into a traffic line would fail here.
    for (const std::string& line : linesOf(port.written)) {
        if (line == enableAnswer) {
            ++answers;
        } else {
            ASSERT_EQ(line[0], '#') << line;
            traffic += line;
        }
    }
    EXPECT_EQ(answers, 3);
    EXPECT_EQ(port.written.rfind(enableAnswer, 0), 0u);
    // Traffic interrupted by the answers still joins up to the exact expected sequence, so no
    // bytes were lost or repeated.
    EXPECT_EQ(traffic, expectedTraffic(9, 3000));
}

TEST(ReceiverSession, StopsOnRequestAndOnAFailedPort)
{
    FakePort stopped;
    stopped.incoming = "#DGP 1\n\r";
    int asked = 0;
    SessionOptions endless = fastOptions(0);
    // Without a count, only the stop predicate ends this session.
    endless.frameCount.reset();
    endless.schedule = SendSchedule::framesPerSecond(1000);
    EXPECT_EQ(runReceiverSession(
                  stopped, endless, [](std::string_view) {}, [&] { return ++asked > 5; }),
              SessionEnd::Stopped);

    FakePort broken;
    broken.incoming = "#DGP 1\n\r";
    // Write failures end the session with PortFailed, not Stopped or Finished.
    broken.failOnWrite = true;
    EXPECT_EQ(runReceiverSession(
                  broken, endless, [](std::string_view) {}, [] { return false; }),
              SessionEnd::PortFailed);
}

TEST(ReceiverSession, DurationEndsTheTrafficAtTheScheduledRate)
{
    FakePort port;
    port.incoming = "#DGP 1\n\r";
    SessionOptions options;
    options.schedule = SendSchedule::framesPerSecond(100);
    // No frame count is set, so only the 0.2-second duration ends this session.
    options.durationSeconds = 0.2;
    EXPECT_EQ(runReceiverSession(
                  port, options, [](std::string_view) {}, [] { return false; }),
              SessionEnd::Finished);
    const auto lines = linesOf(port.written);
    const auto frames = std::count_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind("#FNF ", 0) == 0; });
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 21); // 0.2 s at 100 a second, the first at once
}

TEST(EnableDetector, FindsTheCommandWithAnyLineEnd)
{
    struct Case {
        const char* input;
        int expected;
    };
    const Case cases[] = {
        {"#DGP 1\n\r", 1}, {"#DGP 1\r\n", 1},  {"#DGP 1\r", 1},       {"#DGP 1\n", 1},
        {"#DGP 1", 0},     {"#DGP 0\n", 0},    {"#dgp 1\n", 0},       {"#DGP 1 \n", 0},
        {"##DGP 1\n", 1},  {"#DG#DGP 1\n", 1}, {"#DGP 1#DGP 1\n", 1}, {"#DGP 1\n#DGP 1\n\r", 2},
    };
    for (const Case& c : cases) {
        EnableDetector detector;
        int found = 0;
        for (const char* p = c.input; *p; ++p)
            found += detector.take(static_cast<std::uint8_t>(*p)) ? 1 : 0;
        EXPECT_EQ(found, c.expected) << c.input;
    }
}

TEST(SendSchedule, PacesFramesOrBytes)
{
    SendSchedule frames = SendSchedule::framesPerSecond(10);
    // The first frame is due at once.
    EXPECT_LE(frames.secondsUntilNext(true, 0), 0);
    for (int i = 0; i < 3; ++i)
        frames.sent(true, 40);
    frames.sent(false, 40);
    // Three frames at 10 a second put the next at 0.3 s, so 0.2 s remain at 0.1. The status line
    // does not count toward this.
    EXPECT_DOUBLE_EQ(frames.secondsUntilNext(true, 0.1), 0.2);
    EXPECT_LE(frames.secondsUntilNext(false, 0.1), 0); // status lines go with the next frame
    EXPECT_LE(frames.secondsUntilNext(true, 0.3), 0);

    SendSchedule full = SendSchedule::fullRate();
    full.sent(true, 11520);
    // Full rate paces bytes: 11520 bytes last one second, so 0.75 s remain at 0.25. Another 5760
    // bytes move the end to 1.5 s, leaving 0.5 at 1.0. Here status lines wait too.
    EXPECT_DOUBLE_EQ(full.secondsUntilNext(false, 0.25), 0.75);
    full.sent(false, 5760);
    EXPECT_DOUBLE_EQ(full.secondsUntilNext(true, 1.0), 0.5);
}

} // namespace
} // namespace tarvo::sim
