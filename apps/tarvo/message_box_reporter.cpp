#include "tarvo/message_box_reporter.h"

namespace tarvo {

void MessageBoxReporter::report(const serial::OpenFailure& failure, const std::string&)
{
    // The box shows its fixed text only, as it always has.
    MessageBoxA(owner_, failure.text, failure.title, MB_ICONWARNING);
}

} // namespace tarvo
