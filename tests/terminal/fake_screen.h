#pragma once

#include <vector>

#include "terminal/screen.h"

namespace tarvo::terminal::testing {

// A screen the test reads: what was drawn, and keys it queues.
class FakeScreen final : public Screen {
  public:
    struct Shared {
        Size size{24, 100};
        std::vector<Input> inputs;
        std::vector<std::vector<Line>> frames;
    };
    explicit FakeScreen(Shared& shared) : shared_(shared) {}
    Size size() const override { return shared_.size; }
    void draw(const std::vector<Line>& lines) override { shared_.frames.push_back(lines); }
    Input poll() override
    {
        if (shared_.inputs.empty()) return Input::None;
        const Input input = shared_.inputs.front();
        shared_.inputs.erase(shared_.inputs.begin());
        return input;
    }

  private:
    Shared& shared_;
};

} // namespace tarvo::terminal::testing
