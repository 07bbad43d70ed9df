#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "record/record.h"
#include "sources/block_reader.h"
#include "sources/input_reader.h"

namespace tarvo::sources {

// One file (or standard input) to read.
struct Input {
    std::string path;              // "-": standard input
    std::string name;              // in messages: the path, or "standard input"
    std::optional<InputKind> kind; // nullopt: empty, or nothing but white space
    // Where it goes in time: the time of a journal's first record that has
    // one (in its first 64 KiB), else the day a station's daily file is
    // named after (YYYY-MM-DD.jsonl or .log).
    std::optional<record::TimeMs> time;
};

// The inputs of a command that reads files (decode, export, replay), read
// one after the other as one stream of lines or records.
//
// Arguments are files, folders, or "-" for standard input (then the only
// one). A folder gives its journals (*.jsonl) and logs (*.log), the files a
// station writes one per UTC day; a day with both is read from its journal.
// Where only journals will do (replay), a folder gives only its journals.
// The inputs are read in time order: those with a time (above) by it, then
// those without (a log not named by its day) by name.
class InputSequence {
  public:
    InputSequence() = default;
    ~InputSequence();
    InputSequence(const InputSequence&) = delete;
    InputSequence& operator=(const InputSequence&) = delete;

    // Lists and orders the inputs, telling each one's kind from its first
    // bytes. False, with `error` naming the input and the system's reason,
    // when one cannot be opened or read, or a folder holds none.
    enum class Folders { JournalsAndLogs, JournalsOnly };
    bool open(const std::vector<std::string>& arguments, bool raw, std::string& error,
              Folders folders = Folders::JournalsAndLogs);
    const std::vector<Input>& inputs() const { return inputs_; }

    // Gives the next block of the inputs to `sink`: false once all are read,
    // or when one cannot be (see failed()). Bad journal lines go to `bad`.
    bool readBlock(InputSink& sink, BadLines& bad);
    // Reads every input to the end: false when one cannot be (see failed()).
    bool readAll(InputSink& sink, BadLines& bad)
    {
        while (readBlock(sink, bad)) {
        }
        return !failed();
    }
    // Ends the input being read early: its bad lines' count is reported.
    void giveUp();

    // An input could not be opened or read; error() says which and why.
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

  private:
    bool openNext(BadLines& bad);
    void closeCurrent();

    bool raw_ = false;
    std::vector<Input> inputs_;
    std::size_t next_ = 0;
    std::FILE* file_ = nullptr;                // the input being read
    std::unique_ptr<BlockReader> stdinReader_; // peeked by open()
    std::unique_ptr<BlockReader> reader_;      // or a file's
    BlockReader* current_ = nullptr;
    std::unique_ptr<InputReader> input_;
    std::string error_;
};

} // namespace tarvo::sources
