#pragma once

#include <optional>
#include <string>

#include "record/record.h"

namespace tarvo::http {

// /api/status's JSON (statusJson) as lines for a terminal, for
// `tarvo-cli status`: the version and uptime, the receiver, the last line,
// the counts, the errors (undecodable lines, lines not written), the
// journal, the free disk, the uplink and the map. `nowMs` is the reader's
// time: a status older than `staleMs` gets a warning line first, as its
// station is not running or is hung. nullopt when `json` is not such a
// status.
std::optional<std::string> statusText(const std::string& json, record::TimeMs nowMs, record::TimeMs staleMs);

} // namespace tarvo::http
