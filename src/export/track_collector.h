#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fanet/record.h"
#include "record/record.h"

namespace tarvo::exporter {

// Which records an export keeps.
struct ExportFilter {
    std::vector<fanet::Address> only;   // these senders only; empty: everyone
    std::optional<record::TimeMs> from; // records at or after, when set
    std::optional<record::TimeMs> to;   // records at or before, when set
    // A record without a time is kept only when neither bound is set.
};

struct TrackPoint {
    fanet::Position position;
    int alt_m = 0; // above mean sea level
    std::optional<record::TimeMs> time;
};

// One aircraft's tracking frames (type 1) in arrival order.
struct AircraftTrack {
    fanet::Address address;
    fanet::AircraftType aircraft = fanet::AircraftType::Other; // as last reported
    std::vector<TrackPoint> points;
};

// A service frame (type 4) with a position: the sender's last one.
struct StationReport {
    fanet::Address address;
    fanet::Position position;
    fanet::Service service;
    std::optional<record::TimeMs> time;
};

// Ground tracking (type 7) with a state of 12 to 15: one per sender and
// state, where it was last sent from.
struct HelpCall {
    fanet::Address address;
    std::uint8_t state = 0;
    fanet::Position position;
    std::optional<record::TimeMs> first;
    std::optional<record::TimeMs> last;
};

// A thermal frame (type 9) as it came.
struct ThermalReport {
    fanet::Address address;
    fanet::Thermal thermal;
    std::optional<record::TimeMs> time;
};

// Gathers what an export shows from a stream of records: tracks, stations,
// help calls and thermals of the senders and time the filter keeps, and
// every sender's name (type 2 frames, before or after its positions, at any
// time: a name sent before the window still names a track inside it).
class TrackCollector final : public record::RecordConsumer {
  public:
    explicit TrackCollector(ExportFilter filter = {}) : filter_(std::move(filter)) {}

    void consume(const record::Record& record) override;

    // Ordered by address.
    const std::map<fanet::Address, AircraftTrack>& aircraft() const { return aircraft_; }
    const std::map<fanet::Address, StationReport>& stations() const { return stations_; }
    // Ordered by address, then state.
    const std::map<std::pair<fanet::Address, std::uint8_t>, HelpCall>& helpCalls() const
    {
        return helpCalls_;
    }
    // In arrival order.
    const std::vector<ThermalReport>& thermals() const { return thermals_; }

    // The name the sender last gave, as UTF-8 ("" when none).
    std::string name(fanet::Address address) const;
    // "Name (MM:DDDD)", or "MM:DDDD" for a sender without a name; UTF-8.
    std::string label(fanet::Address address) const;

    std::size_t points() const { return points_; }

  private:
    bool keeps(const fanet::Frame& frame, const record::Record& record) const;

    ExportFilter filter_;
    std::map<fanet::Address, AircraftTrack> aircraft_;
    std::map<fanet::Address, StationReport> stations_;
    std::map<std::pair<fanet::Address, std::uint8_t>, HelpCall> helpCalls_;
    std::vector<ThermalReport> thermals_;
    std::map<fanet::Address, std::string> names_; // raw Windows-1252 bytes
    std::size_t points_ = 0;
};

} // namespace tarvo::exporter
