#pragma once

#include <cstdint>
#include <string>

namespace tarvo::sources {

// Follows a log that another program appends to (Tarvo opens, writes and
// closes it for every line), as `tail -F` would: each poll gives what was
// appended since the last one, with the log's CR LF line ends undone
// (exactly one CR before each LF dropped, as a replayed log is read).
//
// A start of logging empties the log. A poll notices it when the file has
// shrunk, or when the bytes just before the place it had read to have
// changed (the log was emptied and has grown past that place again between
// two polls); it then reads from the beginning and says so, so that the
// caller can drop a line it had half assembled. A missing or unreadable log
// is waited for: the writer creates it again with the next line.
class LogFollower {
  public:
    explicit LogFollower(std::string path) : path_(std::move(path)) {}

    // Starts after what the log holds now instead of at its beginning.
    void skipExisting();

    struct Poll {
        bool restarted = false; // the log began anew; `bytes` is from its start
        bool readable = true;   // false: the log is missing or cannot be read now
    };
    // Appends the new bytes to `bytes` (at most about `maxBytes` per poll; the
    // rest comes with the next one).
    Poll poll(std::string& bytes, std::size_t maxBytes = 1u << 20);

    std::uint64_t offset() const { return offset_; }

  private:
    void undoLineEnds(const std::string& raw, std::string& bytes);

    std::string path_;
    std::uint64_t offset_ = 0; // bytes of the file read so far
    std::string tail_;         // the last bytes read, to recognise the file
    bool heldCr_ = false;      // a CR read last, waiting to see whether LF follows
};

} // namespace tarvo::sources
