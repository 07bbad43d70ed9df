#pragma once

#include <memory>

#include "ogn/uplink.h"
#include "record/record.h"
#include "tarvo-cli/live_options.h"
#include "utc/clock.h"

namespace tarvo::cli {

// The OGN uplink the options ask for, started, its events on standard error.
std::unique_ptr<ogn::Uplink> makeOgnUplink(const LiveOptions& options, const record::Clock& clock);

} // namespace tarvo::cli
