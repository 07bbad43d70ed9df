#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo::ogn {

// Splits what an APRS-IS server sends into lines (LF or CR LF ends a line).
// A line is kept up to 512 bytes; the rest of a longer one is dropped.
class ServerLines {
  public:
    // Adds bytes; calls `line(std::string_view)` for each completed line.
    template <typename OnLine> void add(std::string_view bytes, OnLine&& line)
    {
        for (const char c : bytes) {
            if (c == '\n') {
                std::string_view done(pending_);
                if (!done.empty() && done.back() == '\r') done.remove_suffix(1);
                line(done);
                pending_.clear();
            } else if (pending_.size() < maxLine) {
                pending_.push_back(c);
            }
        }
    }
    void clear() { pending_.clear(); }

  private:
    static constexpr std::size_t maxLine = 512;
    std::string pending_;
};

// "# logresp CALL verified, server NAME": whether the server took the
// passcode, and its name.
struct LoginAnswer {
    bool verified = false;
    std::string server;
};
std::optional<LoginAnswer> parseLogresp(std::string_view line);

} // namespace tarvo::ogn
