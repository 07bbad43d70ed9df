#include <cstdio>

#include "journal/json_lines_output.h"
#include "record/pipeline.h"
#include "run/display_output.h"
#include "run/outlets.h"

namespace tarvo::run {

namespace {

// --format json: one JSON object per record on standard output, written in
// blocks.
class JsonOutlet final : public Outlet {
  public:
    explicit JsonOutlet(RunParts& parts) : output_(stdout, journal::JsonLinesOutput::Flush::Blocks)
    {
        parts.pipeline.add(output_);
    }
    void stop() override { output_.flush(); }
    bool failed() const override { return output_.failed(); }
    int error() const override { return output_.error(); }

  private:
    journal::JsonLinesOutput output_;
};

} // namespace

std::unique_ptr<Outlet> makeJsonOutlet(RunParts& parts, OutletError&)
{
    prepareStandardOutput(OutputMode::Text); // binary, UTF-8 on a Windows console
    return std::make_unique<JsonOutlet>(parts);
}

} // namespace tarvo::run
