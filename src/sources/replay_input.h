#pragma once

#include <deque>

#include "sources/input_files.h"
#include "sources/live_loop.h"
#include "sources/replay_timeline.h"

namespace tarvo::sources {

// Journals played back as a live input: each record is given when the
// timeline says it is due, the files read a block ahead. Ends after the
// last record, or when a file cannot be read (the sequence says why).
class ReplayInput final : public LiveInput {
  public:
    // At most this many records per poll, so that the loop ticks and sees
    // keys and signals while a replay without waiting runs.
    static constexpr int recordsPerPoll = 4096;

    ReplayInput(InputSequence& journals, ReplayTimeline& timeline, InputSink& sink, BadLines& bad);

    Poll poll(SteadyMs now) override;
    // Stopped early: the bad lines of the journal being read are counted.
    void finish() override { journals_.giveUp(); }

  private:
    // Keeps the records of the block read ahead.
    class Queue final : public InputSink {
      public:
        void receivedBytes(std::string_view) override {} // journals only
        void journalEntry(const journal::JournalEntry& entry) override { entries.push_back(entry); }
        std::deque<journal::JournalEntry> entries;
    };

    InputSequence& journals_;
    ReplayTimeline& timeline_;
    InputSink& sink_;
    BadLines& bad_;
    Queue queue_;
    bool readAll_ = false;
};

} // namespace tarvo::sources
