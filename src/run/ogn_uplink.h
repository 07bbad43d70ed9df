#pragma once

#include <memory>

#include "ogn/uplink.h"
#include "record/clock.h"
#include "record/record.h"
#include "run/live_options.h"

namespace tarvo::run {

// The OGN uplink the options ask for, started, its events on standard error.
std::unique_ptr<ogn::Uplink> makeOgnUplink(const LiveOptions& options, const record::Clock& clock);

} // namespace tarvo::run
