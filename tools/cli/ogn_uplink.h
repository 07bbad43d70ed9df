#pragma once

#include <memory>

#include "live/clock.h"
#include "live/record.h"
#include "tools/cli/live_options.h"

namespace tarvo::cli {

// The OGN uplink the options ask for, started, its events on standard error.
std::unique_ptr<live::RecordConsumer> makeOgnUplink(const LiveOptions& options, const live::Clock& clock);

} // namespace tarvo::cli
