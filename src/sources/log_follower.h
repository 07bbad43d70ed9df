#pragma once

#include <cstdint>
#include <string>

namespace tarvo::sources {

// Follows a file that another program appends to (Tarvo opens, writes and
// closes its log for every line), as `tail -F` would: each poll gives the
// bytes appended since the last one, as they are.
//
// A start of logging empties the log. A poll notices it when the file has
// shrunk, or when the bytes just before the place it had read to have
// changed (the log was emptied and has grown past that place again between
// two polls); it then reads from the beginning and says so, so that the
// caller can drop a line it had half read. A missing or unreadable file is
// waited for: the writer creates it again with the next line.
//
// What the file held when the follower was made is its backlog: a poll
// gives either backlog or newer bytes, never both, and says when the
// backlog has been read.
class LogFollower {
  public:
    explicit LogFollower(std::string path);

    // Starts after what the file holds now instead of at its beginning: no
    // backlog.
    void skipExisting();

    struct Poll {
        bool restarted = false;   // the file began anew; the bytes are from its start
        bool readable = true;     // false: the file is missing or cannot be read now
        bool more = false;        // more is waiting than this poll gave
        bool backlogRead = false; // the backlog has been given (once; at once without one)
    };
    // Appends the new bytes to `bytes`, at most `maxBytes`.
    Poll poll(std::string& bytes, std::size_t maxBytes = 1u << 20);

  private:
    std::string path_;
    std::uint64_t offset_ = 0; // bytes of the file read so far
    std::string tail_;         // the last bytes read, to recognise the file
    std::uint64_t backlogEnd_ = 0;
    bool backlogRead_ = false;
    bool backlogTold_ = false;
};

} // namespace tarvo::sources
