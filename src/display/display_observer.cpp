#include "display/display_observer.h"

#include <optional>

#include "display/display_decoders.h"

namespace tarvo::display {

void DisplayObserver::lineCompleted(const receive::ReceivedLine& line)
{
    // A sink that drops every line is spared the decoding.
    if (!sink_.takesLines()) return;
    if (std::optional<DisplayLine> shown = decodeFrameLine(line)) sink_.addLine(*shown);
}

} // namespace tarvo::display
