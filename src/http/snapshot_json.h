#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "fanet/record.h"
#include "traffic/traffic_state.h"

namespace tarvo::http {

// The traffic state as one JSON object, the answer of GET /api/snapshot and
// the stream's "snapshot" event (docs/http.md). Radio text is converted from
// Windows-1252 to UTF-8 and escaped. With `lastRecords` (each address's last
// record as JSON) every entry carries its last record as "last_record".
// `sending`: the page may send messages (POST /api/send); the frames this
// station sent are in "sent" either way.
std::string snapshotJson(const traffic::TrafficState& state, std::uint64_t records,
                         const std::map<fanet::Address, std::string>* lastRecords, bool sending = false);

} // namespace tarvo::http
