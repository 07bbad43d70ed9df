#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "journal/journal_line.h"
#include "sources/journal_lines.h"

namespace tarvo::sources {

// What a file or stream holds. A journal is told by its first byte that is
// not white space, '{'; anything else is a log written by Tarvo (each line
// ending in CR LF), or, when the user says so, a capture of a receiver's
// bytes.
enum class InputKind { Capture, Log, Journal };

// Undoes the log's line end: exactly one CR before each LF is dropped, so a
// log read again gives the lines that were received. Bytes may come in any
// pieces: a CR last in one is held until the next shows what follows it.
class LineEndUndoer {
  public:
    // Appends `raw` to `out` with the line ends undone.
    void undo(std::string_view raw, std::string& out);
    // The end of the input: a CR still held was no line end and is given.
    void finish(std::string& out);
    void restart() { heldCr_ = false; }

  private:
    bool heldCr_ = false;
};

// Where an input goes: received bytes, or a journal's records.
class InputSink {
  public:
    virtual ~InputSink() = default;
    // Another input begins (each of several files, a followed log emptied):
    // a line the last one left unfinished is dropped.
    virtual void inputBegins() {}
    // Bytes as the receiver sent them: a capture's unchanged, a log's with
    // its line ends undone.
    virtual void receivedBytes(std::string_view bytes) = 0;
    // One readable journal record: a line the receive loop could have
    // completed, without its line end, and its time.
    virtual void journalEntry(const journal::JournalEntry& entry) = 0;
};

// The one reader of inputs: tells the kind from the first bytes, then gives
// a capture's bytes as they are, a log's with their line ends undone, a
// journal's records (its bad lines to BadLines). Bytes may come in any
// pieces: a file read in blocks, a followed log as it grows.
class InputReader {
  public:
    // `raw`: an input that is not a journal is a capture, not a log.
    InputReader(std::string name, bool raw, BadLines& bad);

    // Known from the first byte that is not white space, or at the end.
    std::optional<InputKind> kind() const { return kind_; }
    const std::string& name() const { return name_; }

    void take(std::string_view bytes, InputSink& sink);
    // The end of the input: what is held is given, the bad lines' count
    // reported.
    void finish(InputSink& sink);
    // The input is left before its end: what is held is dropped, the bad
    // lines' count reported.
    void leave() { bad_.inputEnded(name_); }
    // The input begins anew at its first byte: what was held is dropped and
    // the kind is told again.
    void restart();

    // The kind of an input that begins with `head` (a first block), or
    // nullopt when `head` is all white space.
    static std::optional<InputKind> kindOf(std::string_view head, bool raw);

  private:
    void give(std::string_view bytes, InputSink& sink);

    std::string name_;
    bool raw_;
    BadLines& bad_;
    std::optional<InputKind> kind_;
    std::string head_; // white space before the kind is known
    std::string undone_;
    LineEndUndoer lineEnds_;
    JournalLines journal_;
};

} // namespace tarvo::sources
