#include <cstdio>

#include "run/display_output.h"
#include "run/outlets.h"

namespace tarvo::run {

namespace {

// --format text: the display lines that the assembler makes, on standard
// output; --bytes leaves their bytes unchanged.
class TextOutlet final : public Outlet {
  public:
    TextOutlet(RunParts& parts, OutputMode mode) : sink_(stdout, mode) { parts.display = &sink_; }
    bool failed() const override { return sink_.failed(); }
    int error() const override { return sink_.error(); }

  private:
    StreamSink sink_;
};

} // namespace

std::unique_ptr<Outlet> makeTextOutlet(RunParts& parts, OutletError&)
{
    const OutputMode mode = parts.options.bytes ? OutputMode::Bytes : OutputMode::Text;
    prepareStandardOutput(mode);
    return std::make_unique<TextOutlet>(parts, mode);
}

} // namespace tarvo::run
