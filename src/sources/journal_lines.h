#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "journal/journal_line.h"

namespace tarvo::sources {

// The one policy for journal lines that cannot be read: the first few of
// each input are reported with the input's name and the line's number, every
// one is counted, and the count is reported when the input ends. The
// commands end with exit status 1 when any were skipped, after everything
// readable has been used.
class BadLines {
  public:
    // Gets one message at a time, without the program's name or a line end.
    using Report = std::function<void(const std::string&)>;
    static constexpr std::uint64_t reportedPerInput = 5;

    explicit BadLines(Report report) : report_(std::move(report)) {}

    void found(std::string_view input, std::uint64_t lineNumber, std::string_view why);
    // The input has ended (or is given up): says how many of its lines were
    // skipped, if any.
    void inputEnded(std::string_view input);

    std::uint64_t total() const { return total_; }

  private:
    Report report_;
    std::uint64_t inInput_ = 0;
    std::uint64_t total_ = 0;
};

// Splits a journal's bytes into lines and reads each: a line of white space
// is no record; a line that is not a journal record, or whose "line" is not
// one the receive loop could have completed (beginning with '#', without an
// LF, short enough), is given to BadLines. Bytes may come in any pieces.
class JournalLines {
  public:
    using Take = std::function<void(const journal::JournalEntry&)>;
    // A line longer than this is not kept whole; it is reported.
    static constexpr std::size_t maxLine = 1u << 20;

    JournalLines(std::string input, BadLines& bad) : input_(std::move(input)), bad_(bad) {}

    void take(std::string_view bytes, const Take& take);
    // The end of the input: a last line without its LF is read too.
    void finish(const Take& take);
    // The input begins anew (a followed file emptied): a line half read is
    // dropped and numbers start again at 1.
    void restart();

  private:
    void line(std::string_view text, const Take& take);

    std::string input_;
    BadLines& bad_;
    std::string partial_; // a line whose LF has not come yet
    bool overlong_ = false;
    std::uint64_t number_ = 0;
};

} // namespace tarvo::sources
