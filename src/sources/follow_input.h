#pragma once

#include <functional>
#include <string>

#include "record/pipeline.h"
#include "sources/input_reader.h"
#include "sources/live_loop.h"
#include "sources/log_follower.h"

namespace tarvo::sources {

// A followed file as a live input: a log that Tarvo is writing (its line
// ends undone) or a journal (its records with their own times), told apart
// by its first bytes, read through the one InputReader. Once what the file
// held at the start has been read, the pipeline is told that it has caught
// up: what follows is being received now.
class FollowInput final : public LiveInput {
  public:
    // Gets one message at a time, without the program's name or a line end.
    using Report = std::function<void(const std::string&)>;

    FollowInput(std::string path, bool fromEnd, InputSink& sink, record::Pipeline& pipeline, BadLines& bad,
                Report report);

    Poll poll(SteadyMs now) override;
    // The bad lines' count, if any.
    void finish() override;

  private:
    std::string path_;
    LogFollower follower_;
    InputReader reader_;
    InputSink& sink_;
    record::Pipeline& pipeline_;
    Report report_;
    std::string bytes_;
    bool waitingReported_ = false;
};

} // namespace tarvo::sources
