#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::receive {

// Where a backlog writes its records: a file opened for one round of writes
// (the log) or one held open (the journal).
class RecordFile {
  public:
    virtual ~RecordFile() = default;
    // Ready to write; false with the errno in `error` when it cannot be opened.
    virtual bool open(int& error) = 0;
    // Writes what it can of `bytes` and says how much; when less than all,
    // `error` says why. A file that took only part of a record cuts it off
    // again where it can (cutBack) and says 0: a record is whole or absent.
    virtual std::size_t write(std::string_view bytes, int& error) = 0;
    virtual void close() = 0;
};

// What a backlog tells its program, once each: a spell of failures begins,
// the backlog is full and starts dropping, the spell is over.
struct WriteTrouble {
    enum class Kind {
        Failing,   // a record could not be written and is kept; `error` says why
        Dropping,  // more than the bound waits: the oldest records are given up
        Recovered, // every record kept is written: `late` of them, `dropped` lost
    };
    Kind kind = Kind::Failing;
    int error = 0;
    std::size_t late = 0;
    std::uint64_t dropped = 0;
};

// Cuts the regular file at `path` back to `size` bytes, after a write that
// got only part of a record there (a full disk). True when it is done.
bool cutBack(const std::string& path, std::uintmax_t size);

// The size of the regular file at `path` (0 when it does not exist yet), or
// nothing when it is not a regular file or cannot be asked: what cutBack
// takes it back to.
std::optional<std::uintmax_t> sizeBeforeWrite(const std::string& path);

// Records for a file that must not lose one in silence. A record that
// cannot be written now (the file does not open, the disk is full) is kept,
// the unwritten rest of it exactly, and written in order before the next
// one; the owner tries again now and then (retry). At most `maxBytes` wait:
// past that the oldest are dropped, counted and told.
class WriteBacklog {
  public:
    using Reporter = std::function<void(const WriteTrouble&)>;
    static constexpr std::size_t defaultMaxBytes = 1024 * 1024;

    explicit WriteBacklog(std::size_t maxBytes = defaultMaxBytes) : maxBytes_(maxBytes) {}

    // Told of each trouble, on the thread that writes; nobody by default.
    void setReporter(Reporter reporter) { reporter_ = std::move(reporter); }

    // Writes `record` after the records kept, or keeps it.
    void append(RecordFile& file, std::string_view record);
    // Writes what is kept, if the file takes it now; true when nothing is left.
    bool retry(RecordFile& file);
    // Forgets what is kept: the file has been emptied.
    void clear();

    std::size_t keptRecords() const { return kept_.size(); }
    std::size_t keptBytes() const { return keptBytes_; }
    // Records given up since the start.
    std::uint64_t droppedRecords() const { return droppedTotal_; }

  private:
    void keep(std::string_view record);
    // Writes the kept records in order until one fails.
    void writeKept(RecordFile& file);
    void fail(int error);
    void tell(WriteTrouble trouble) const;

    std::size_t maxBytes_;
    Reporter reporter_;
    std::deque<std::string> kept_; // the first may be the rest of a record partly written
    bool frontIsRest_ = false;     // ... which is never dropped: it mends a cut line
    std::size_t keptBytes_ = 0;
    std::uint64_t droppedTotal_ = 0;
    // This spell of failures: what the Recovered report sums up.
    std::size_t spellKept_ = 0;
    std::uint64_t spellDropped_ = 0;
    bool failing_ = false;
};

} // namespace tarvo::receive
