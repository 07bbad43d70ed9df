#pragma once

#include <optional>
#include <string_view>

#include "display/display_line.h"
#include "display/display_observer.h"
#include "receive/line_assembler.h"
#include "record/pipeline.h"
#include "sources/input_reader.h"

namespace tarvo::sources {

// Gives an input to the receive loop as if it were being received: bytes to
// the assembler as they are, each journal record's line with a line end.
// Completed lines reach the pipeline (if any): a journal's with the
// record's own time; a log's or capture's with the time they are read
// (a live source) or none (a file). Then, while it lives, their display
// lines reach `display`.
class ReceivedLines final : public InputSink, private receive::LineObserver {
  public:
    enum class BytesTimed { WhenRead, Never };

    ReceivedLines(receive::LineAssembler& assembler, display::DisplaySink& display,
                  record::Pipeline* pipeline, BytesTimed bytesTimed);
    ~ReceivedLines() override;
    ReceivedLines(const ReceivedLines&) = delete;
    ReceivedLines& operator=(const ReceivedLines&) = delete;

    void inputBegins() override { assembler_.abandonLine(); }
    void receivedBytes(std::string_view bytes) override;
    void journalEntry(const journal::JournalEntry& entry) override;

  private:
    void lineCompleted(const receive::ReceivedLine& line) override;

    receive::LineAssembler& assembler_;
    display::DisplayObserver display_;
    record::Pipeline* pipeline_;
    BytesTimed bytesTimed_;
    bool fromJournal_ = false;
    std::optional<record::TimeMs> journalTime_;
};

} // namespace tarvo::sources
