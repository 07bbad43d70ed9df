#include "sources/received_lines.h"

#include <cstdint>
#include <span>

namespace tarvo::sources {

namespace {

std::span<const std::uint8_t> asBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

ReceivedLines::ReceivedLines(receive::LineAssembler& assembler, display::DisplaySink& display,
                             record::Pipeline* pipeline, BytesTimed bytesTimed)
    : assembler_(assembler), display_(display), pipeline_(pipeline), bytesTimed_(bytesTimed)
{
    if (pipeline_ != nullptr) assembler_.addObserver(*this);
    assembler_.addObserver(display_);
}

ReceivedLines::~ReceivedLines()
{
    assembler_.removeObserver(display_);
    assembler_.removeObserver(*this);
}

void ReceivedLines::receivedBytes(std::string_view bytes)
{
    assembler_.takeBytes(asBytes(bytes));
}

void ReceivedLines::journalEntry(const journal::JournalEntry& entry)
{
    fromJournal_ = true;
    journalTime_ = entry.time;
    assembler_.takeBytes(asBytes(entry.line));
    // One CR before the LF was taken off when the line was received: a line
    // that still ends in CR had one more.
    assembler_.takeBytes(asBytes(entry.line.back() == '\r' ? "\r\n" : "\n"));
    fromJournal_ = false;
}

void ReceivedLines::lineCompleted(const receive::ReceivedLine& line)
{
    if (fromJournal_)
        pipeline_->dispatch(record::withoutLineEnd(line.view()), journalTime_);
    else if (bytesTimed_ == BytesTimed::WhenRead)
        pipeline_->lineCompleted(line);
    else
        pipeline_->dispatch(record::withoutLineEnd(line.view()), std::nullopt);
}

} // namespace tarvo::sources
