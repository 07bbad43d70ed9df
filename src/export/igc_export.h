#pragma once

#include <span>
#include <string>
#include <string_view>

#include "export/track_collector.h"
#include "fanet/protocol.h"

namespace tarvo::exporter {

// One aircraft's flight as an IGC file rebuilt from received positions.
struct IgcFlight {
    fanet::Address address;
    std::string name; // the FANET name, raw 8-bit bytes; "" for none
    fanet::AircraftType aircraft = fanet::AircraftType::Other;
    std::span<const TrackPoint> points; // points without a time are left out
};

// The IGC file (CR LF line ends, printable ASCII only): an A record with the
// code the IGC file format gives recorders that are not approved (XXX), the
// UTC date of the first fix, the pilot from the FANET name (made safe), the
// aircraft type, the FANET address as the glider's id, header and comment
// lines saying that it was rebuilt from positions a ground station received
// and is not the pilot's flight recorder, and B records in time order, one
// a second at the most (the format's resolution; the first of a second is
// kept). No G record: nothing here is signed. Empty when no point has a
// time.
std::string igcText(const IgcFlight& flight);

// "2026-12-09-XXX-112B5-01.igc": the format's long file name, with the FANET
// address (manufacturer and device, hex) where a recorder has its serial
// number, and the aircraft's flight of the day, 1 to 99.
std::string igcFileName(record::TimeMs firstFix, fanet::Address address, int flightOfDay);

// Text from the radio (Windows-1252) as an IGC header may hold it: letters
// with accents lose them, anything else that is not printable ASCII or that
// the format reserves ($ * ! \ ^ ~) becomes '_', and at most `limit`
// characters are kept.
std::string igcSafeText(std::string_view windows1252, std::size_t limit = 40);

} // namespace tarvo::exporter
