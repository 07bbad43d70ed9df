#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fanet/protocol.h"
#include "sim/random.h"

namespace tarvo::sim {

// The commands a program sends to the simulated module once its radio is
// on, answered as the module's firmware answers them: "#FNR OK" for a good
// "#FNT" (and later "#FNR ACK,MM,DDDD" or "NACK" when it asked for an
// acknowledgement), "#FNR ERR,33,frm too long" for a payload of 128 bytes or
// more, "ERR,34,frm broken" for anything but hex digits and commas,
// "ERR,14,tx buffer full" while all its slots hold frames waiting to go out,
// "#FNA" with its address. Lines end in LF; a line that does not begin
// with '#' is noise and ignored, but a CR in front of a command makes it
// unknown, as it does on the module.
class ModuleCommands {
  public:
    struct Options {
        fanet::Address address{0x7F, 0x0001};
        double nackShare = 0;           // of acknowledged frames that end in NACK
        std::uint64_t seed = 1;         // decides which ones
        std::size_t slots = 8;          // frames waiting to go out at most
        std::int64_t airtimeMs = 250;   // a broadcast holds its slot this long
        std::int64_t ackWaitMs = 1000;  // an acknowledged frame until ACK or NACK
        std::size_t longestLine = 1024; // bytes kept of one line
    };

    explicit ModuleCommands(const Options& options);

    // One byte from the program at `nowMs`; answers are appended to `out`,
    // whole lines, and every frame given to send is added to `given` as its
    // "#FNT" line without the line end.
    void take(std::uint8_t byte, std::int64_t nowMs, std::string& out, std::vector<std::string>& given);
    // The line so far was a command handled elsewhere (the enable command).
    void dropLine() { line_.clear(), overlong_ = false; }
    // ACKs and NACKs that are due by `nowMs`, appended to `out`.
    void advance(std::int64_t nowMs, std::string& out);
    // When the next ACK or NACK is due.
    std::optional<std::int64_t> nextDue() const;

  private:
    struct Pending {
        std::int64_t dueMs;
        std::string answer; // a whole line
    };

    void answerLine(std::string_view line, std::int64_t nowMs, std::string& out,
                    std::vector<std::string>& given);
    void transmit(std::string_view line, std::string_view fields, std::int64_t nowMs, std::string& out,
                  std::vector<std::string>& given);

    Options options_;
    Random random_;
    std::string line_;
    bool overlong_ = false;
    std::vector<std::int64_t> slotFreeMs_; // one per frame still waiting to go out
    std::deque<Pending> pending_;          // in due order
};

} // namespace tarvo::sim
