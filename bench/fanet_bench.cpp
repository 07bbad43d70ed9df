// fanet::decodeLine over a repeatable mix of receiver lines: every frame type,
// the optional tracking bytes, landmarks, short and malformed frames and
// receiver replies, weighted so that tracking dominates as on the air. Reports
// lines/s, bytes/s and "x_line", the multiple of the 11,520 bytes/s a 115200
// bit/s serial line can bring.
//
//   decodeLine/mix        the mix, one decodeLine per line
//   decodeLine/tracking   only 13-byte tracking frames, the common case

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "fanet/record.h"

namespace {

constexpr double kSerialBytesPerSecond = 11520.0;

struct Sample {
    const char* line;
    int weight;
};

constexpr Sample kMix[] = {
    {"#FNF 20,C9E,1,0,1,B,601A43330F06B91100008C", 30},
    {"#FNF 11,2B5,1,0,1,D,A12741017304E2ACB069C05099", 30},
    {"#FNF 11,1FE3,1,0,7,7,8B1A432B0F0611", 6},
    {"#FNF 8,4C,1,0,2,A,5AFC726963682053FC64", 5},
    {"#FNF 11,1FE3,0,0,3,4,00596573", 2},
    {"#FNF 1,110,1,0,4,F,7AD73A41D66C04F9A03EA8CDC8160F", 6},
    {"#FNF FB,100,1,0,4,1,84", 2},
    {"#FNF 1,1,1,0,5,14,0301A1B342239E0599996626CE4C9AD934F3CC0C", 1},
    {"#FNF 11,2B5,1,0,9,B,0F2E416975040857191440", 3},
    {"#FNF A,493,1,0,A,6,5012670A0A00", 1},
    {"#FNF 8,1234,1,0,A,5,08E211E31F", 1},
    {"#FNF 11,2B5,1,0,0,0,", 1},
    {"#FNF 1,1,1,0,1,3,010203", 1},
    {"#FNF 1,1,1,0,2,5,41424344", 1},
    {"#FNF 1,1,1,0,C,2,ABCD", 1},
    {"#FNR OK", 2},
    {"#DGV build-201709261354", 1},
};

std::vector<std::string> mixedLines(std::size_t count)
{
    std::vector<int> weights;
    for (const Sample& s : kMix)
        weights.push_back(s.weight);
    std::mt19937 random(42);
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i)
        lines.emplace_back(kMix[pick(random)].line);
    return lines;
}

void run(benchmark::State& state, const std::vector<std::string>& lines)
{
    std::size_t bytes = 0;
    for (const std::string& line : lines)
        bytes += line.size() + 1; // and its LF
    std::size_t frames = 0;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            const tarvo::fanet::Decoded decoded = tarvo::fanet::decodeLine(line);
            frames += std::holds_alternative<tarvo::fanet::Frame>(decoded) ? 1 : 0;
            benchmark::DoNotOptimize(decoded);
        }
    }
    benchmark::DoNotOptimize(frames);
    const auto iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.counters["x_line"] = benchmark::Counter(
        iterations * static_cast<double>(bytes) / kSerialBytesPerSecond, benchmark::Counter::kIsRate);
}

void decodeMix(benchmark::State& state)
{
    static const std::vector<std::string> lines = mixedLines(1000);
    run(state, lines);
}

void decodeTracking(benchmark::State& state)
{
    static const std::vector<std::string> lines(1000, "#FNF 11,2B5,1,0,1,D,A12741017304E2ACB069C05099");
    run(state, lines);
}

} // namespace

BENCHMARK(decodeMix)->Name("decodeLine/mix");
BENCHMARK(decodeTracking)->Name("decodeLine/tracking");

BENCHMARK_MAIN();
