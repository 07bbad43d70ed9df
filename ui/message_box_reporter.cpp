/*
 * Shows an open failure's text and title in a warning box owned by owner_.
 */
#include "ui/message_box_reporter.h"

namespace tarvo {

void MessageBoxReporter::report(const OpenFailure& failure)
{
    MessageBoxA(owner_, failure.text, failure.title, MB_ICONWARNING);
}

} // namespace tarvo
