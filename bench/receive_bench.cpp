// Throughput of the receive pipeline against what the serial line can bring:
// 115200 bit/s with 10 bits per byte is 11,520 bytes/s. Every benchmark
// reports bytes/s and "x_line", the multiple of that rate.
//
//   receiveTick/decode_only   assembling and decoding, no log file
//   receiveTick/with_log      the real log: open, append, close per line
//   log_floor/fopen_append    the bare open-append-close loop per line, the
//                             least the log path can cost
//
// The stream is a mixed, repeatable sample of what a receiver sends: all four
// decoded frame types, frames of other types, receiver status lines, noise
// between lines and a CR LF line end now and then.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "display/display_line.h"
#include "display/display_observer.h"
#include "receive/byte_source.h"
#include "receive/line_assembler.h"
#include "receive/log_file.h"

namespace {

constexpr double serialBytesPerSecond = 11520.0;

struct Sample {
    const char* text;
    int weight;
};

// Known-good lines as a receiver sends them; tracking frames dominate real
// traffic.
constexpr Sample samples[] = {
    {"#FNF 1,2B5,1,0,1,B,0AD84279D2070010000000\n", 40},
    {"#FNF 11,A07,1,0,1,B,40D9427BD20710A0C8020A\n", 25},
    {"#FNF 1,2B5,0,0,2,8,4A6F6520426C6F67\n", 8},
    {"#FNF 8,11F3,0,0,2,C,4D6F6E7461676E6120476C69\n", 4},
    {"#FNF 11,A07,0,0,3,14,0054616B696E67206F66662061742031323A3330\n", 3},
    {"#FNF 7,1A,1,0,4,E,780AD84279D2072D400F857D1900\n", 6},
    {"#FNF 7,1A,1,0,4,D,790AD84279D2072D400F857D19\n", 1},
    {"#FNF 1,2B5,1,0,7,4,01020304\n", 3},
    {"#FNF 1,2B5,1,0,1,A,0AD84279D207001000\n", 1},
    {"#FNR OK\n", 3},
    {"#DGV build-202106101\n", 1},
    {"#FNF 1,2B5,1,0,1,B,0AD84279D2070010000000\r\n", 3},
};

struct Stream {
    std::string bytes;
    std::vector<std::string> records; // what the log gets, one per line
};

Stream makeStream(std::size_t targetSize)
{
    std::mt19937 random(20240611); // fixed: every run measures the same bytes
    std::vector<int> weights;
    for (const Sample& s : samples)
        weights.push_back(s.weight);
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    std::uniform_int_distribution<int> noiseChance(0, 19);
    std::uniform_int_distribution<int> noiseLength(1, 12);
    std::uniform_int_distribution<int> noiseByte(0, 255);

    Stream stream;
    while (stream.bytes.size() < targetSize) {
        if (noiseChance(random) == 0) {
            // Bytes between lines: dropped unless one is '#' or LF, so keep
            // those out to leave the record list exact.
            for (int n = noiseLength(random); n > 0; --n) {
                char c = static_cast<char>(noiseByte(random));
                if (c == '#' || c == '\n') c = '.';
                stream.bytes += c;
            }
        }
        const std::string line = samples[pick(random)].text;
        stream.bytes += line;
        stream.records.push_back(line.substr(0, line.size() - 1) + "\r\n");
    }
    return stream;
}

const Stream& mixedStream()
{
    static const Stream stream = makeStream(64 * 1024);
    return stream;
}

class MemorySource final : public tarvo::receive::ByteSource {
  public:
    explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
    void rewind() { pos_ = 0; }
    bool readByte(std::uint8_t& byte) override
    {
        if (pos_ == bytes_.size()) return false;
        byte = static_cast<std::uint8_t>(bytes_[pos_++]);
        return true;
    }

  private:
    const std::string& bytes_;
    std::size_t pos_ = 0;
};

class CountingSink final : public tarvo::display::DisplaySink {
  public:
    void addLine(const tarvo::display::DisplayLine& line) override
    {
        benchmark::DoNotOptimize(line.c_str());
        ++lines;
    }
    std::size_t lines = 0;
};

// A directory of its own for the log files: $TARVO_BENCH_DIR, else the
// system's temporary directory.
class ScratchDir {
  public:
    ScratchDir()
    {
        const char* base = std::getenv("TARVO_BENCH_DIR");
        const std::filesystem::path root = base != nullptr && *base != '\0'
                                               ? std::filesystem::path(base)
                                               : std::filesystem::temp_directory_path();
        path_ = root / ("tarvo-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const char* name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

void reportRates(benchmark::State& state, std::size_t bytesPerIteration, std::size_t linesPerIteration)
{
    if (state.iterations() == 0) return;
    const auto iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytesPerIteration));
    state.counters["x_line"] =
        benchmark::Counter(iterations * static_cast<double>(bytesPerIteration) / serialBytesPerSecond,
                           benchmark::Counter::kIsRate);
    state.counters["lines/s"] =
        benchmark::Counter(iterations * static_cast<double>(linesPerIteration), benchmark::Counter::kIsRate);
}

void receiveDecodeOnly(benchmark::State& state)
{
    const Stream& stream = mixedStream();
    MemorySource source(stream.bytes);
    CountingSink sink;
    tarvo::display::DisplayObserver shown(sink);
    tarvo::receive::LineAssembler assembler{tarvo::receive::LogFile{}};
    assembler.addObserver(shown);
    for (auto _ : state) {
        source.rewind();
        assembler.receiveTick(source);
    }
    // A pipeline that shows nothing would measure nothing.
    if (sink.lines == 0) state.SkipWithError("no display lines came out");
    reportRates(state, stream.bytes.size(), stream.records.size());
}

void receiveWithLog(benchmark::State& state)
{
    const Stream& stream = mixedStream();
    ScratchDir dir;
    MemorySource source(stream.bytes);
    CountingSink sink;
    tarvo::display::DisplayObserver shown(sink);
    tarvo::receive::LineAssembler assembler{tarvo::receive::LogFile{dir.file("receiver.log")}};
    assembler.addObserver(shown);
    for (auto _ : state) {
        state.PauseTiming();
        assembler.log().truncate(); // keep the file from growing without end
        source.rewind();
        state.ResumeTiming();
        assembler.receiveTick(source);
    }
    if (sink.lines == 0) state.SkipWithError("no display lines came out");
    if (std::filesystem::file_size(dir.file("receiver.log")) == 0) state.SkipWithError("nothing was logged");
    reportRates(state, stream.bytes.size(), stream.records.size());
}

void openAppendCloseFloor(benchmark::State& state)
{
    const Stream& stream = mixedStream();
    ScratchDir dir;
    const std::string path = dir.file("floor.log");
    for (auto _ : state) {
        state.PauseTiming();
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) std::fclose(file);
        state.ResumeTiming();
        for (const std::string& record : stream.records) {
            if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
                std::fwrite(record.data(), 1, record.size(), file);
                std::fclose(file);
            }
        }
    }
    reportRates(state, stream.bytes.size(), stream.records.size());
}

} // namespace

BENCHMARK(receiveDecodeOnly)->Name("receiveTick/decode_only")->Unit(benchmark::kMillisecond);
BENCHMARK(receiveWithLog)->Name("receiveTick/with_log")->Unit(benchmark::kMillisecond);
BENCHMARK(openAppendCloseFloor)->Name("log_floor/fopen_append")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
