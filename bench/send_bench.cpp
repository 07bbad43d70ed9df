// The receive loop's cost per line while frames wait to be sent: the same
// stream of received lines, decoded once and given to the consumers, with
// the sender's reply feed among them, and the sender ticked every 100 lines
// as the live loop ticks it.
//
//   receiveWhileSending/0    no sender at all
//   receiveWhileSending/1    a sender, nothing queued
//   receiveWhileSending/64   a full queue of 64 frames, one in flight, the
//                            rest held back by the cap per minute
//
// The figure to compare is the time per line ("per_line", seconds): sending must not make
// receiving slower.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "record/pipeline.h"
#include "send/reply_feed.h"
#include "send/sender.h"
#include "utc/clock.h"

namespace {

// What a receiver sends, with the module's replies among the frames.
const std::vector<std::string>& lines()
{
    static const std::vector<std::string> stream = [] {
        const char* samples[] = {
            "#FNF 1,2B5,1,0,1,B,0AD84279D2070010000000",
            "#FNF 11,A07,1,0,1,B,40D9427BD20710A0C8020A",
            "#FNF 1,2B5,0,0,2,8,4A6F6520426C6F67",
            "#FNF 11,A07,0,0,3,14,0054616B696E67206F66662061742031323A3330",
            "#FNF 7,1A,1,0,4,E,780AD84279D2072D400F857D1900",
            "#FNF 1,2B5,1,0,7,4,01020304",
            "#FNR OK",
            "#FNR ACK,11,1FE3",
            "#DGV build-202106101",
        };
        std::vector<std::string> out;
        for (int i = 0; i < 1000; ++i)
            out.emplace_back(samples[(i * 7) % std::size(samples)]);
        return out;
    }();
    return stream;
}

class FixedClock final : public tarvo::record::Clock {
  public:
    tarvo::record::TimeMs now() const override { return 1'765'000'000'000; }
};

class Sink final : public tarvo::record::RecordConsumer {
  public:
    void consume(const tarvo::record::Record& record) override
    {
        benchmark::DoNotOptimize(record.line.data());
    }
};

void receiveWhileSending(benchmark::State& state)
{
    const std::size_t queued = static_cast<std::size_t>(state.range(0));
    FixedClock clock;
    tarvo::record::Pipeline pipeline(clock);
    Sink sink;
    pipeline.add(sink);

    tarvo::send::Sender::Options options;
    options.queueLimit = 64;
    options.maxPerMinute = 1; // the rest wait
    std::size_t written = 0;
    tarvo::send::Sender sender(
        options,
        [&written](std::string_view) {
            ++written;
            return true;
        },
        [](const tarvo::send::Event&) {});
    tarvo::send::SteadyMs now = 0;
    tarvo::send::ReplyFeed feed(sender, [&now] { return now; });
    if (queued > 0) pipeline.add(feed);
    const tarvo::send::Outgoing frame{"message", "Hello", tarvo::fanet::Address{0x11, 0x1FE3}, true,
                                      "#FNT 3,11,1FE3,0,1,6,0048656C6C6F\n"};

    const auto& stream = lines();
    for (auto _ : state) {
        state.PauseTiming();
        while (queued > 1 && sender.queued() < queued - 1)
            sender.enqueue(frame);
        state.ResumeTiming();
        for (std::size_t i = 0; i < stream.size(); ++i) {
            pipeline.dispatch(stream[i], std::nullopt);
            if (queued > 0 && i % 100 == 0) sender.tick(now += 100);
        }
    }
    state.counters["per_line"] =
        benchmark::Counter(static_cast<double>(state.iterations() * stream.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["queued"] = static_cast<double>(sender.queued());
    benchmark::DoNotOptimize(written);
}

} // namespace

BENCHMARK(receiveWhileSending)->Arg(0)->Arg(1)->Arg(64);

BENCHMARK_MAIN();
