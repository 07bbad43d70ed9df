#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fanet/record.h"
#include "health/station_report.h"
#include "record/record.h"
#include "site/station.h"

// The state of the air around the receiver, fed with decoded records. Time
// comes from the records (or the tick), never from a wall clock, so tests
// control it. Portable; not thread-safe: it lives on the receive loop, and
// readers on other threads take copies or snapshots made there.
namespace tarvo::traffic {

struct Options {
    record::TimeMs aircraftTtlMs = 10 * 60 * 1000; // aircraft and people on the ground
    record::TimeMs stationTtlMs = 30 * 60 * 1000;  // service (ground and weather) stations
    record::TimeMs thermalTtlMs = 30 * 60 * 1000;
    // An entry with an unacknowledged call for help stays at least this long
    // after it was last heard: a sender whose battery dies must not vanish.
    record::TimeMs helpTtlMs = 60 * 60 * 1000;
    std::optional<record::Station> station; // distances and bearings when known
    std::size_t messagesKept = 20;
    std::size_t sentKept = 10; // frames this station sent, the newest
    // Bounds on what untrusted senders can make us keep: past these the
    // least recently heard entry (never one calling for help) or the oldest
    // thermal makes room.
    std::size_t maxEntries = 4096;
    std::size_t maxThermals = 256;
};

// What a sender last said it was.
enum class Kind : std::uint8_t {
    Unknown,  // only a name, a message or hardware info so far
    Aircraft, // tracking frames (type 1)
    Ground,   // ground tracking (type 7)
    Station,  // service frames (type 4)
};

// One sender address.
struct Entry {
    fanet::Address address;
    Kind kind = Kind::Unknown;
    std::string name; // raw Windows-1252 bytes from name frames; empty if none yet
    std::optional<fanet::Position> position;
    std::optional<int> alt_m;
    std::optional<double> speed_kmh;
    std::optional<double> climb_ms;
    std::optional<double> heading_deg;
    std::optional<fanet::AircraftType> aircraft; // Kind::Aircraft
    std::optional<std::uint8_t> groundState;     // Kind::Ground, see fanet::GroundState
    bool online = false;                         // online-tracking bit of the last position
    std::optional<fanet::Service> weather;       // the last service frame (Kind::Station)
    std::optional<std::string> lastMessage;      // raw bytes
    record::TimeMs firstHeard = 0;
    record::TimeMs lastHeard = 0;
    record::TimeMs lastPosition = 0;
    std::uint64_t frames = 0;
    std::optional<double> distance_km; // with a station and a position
    std::optional<double> bearing_deg; // from the station, 0 = north, clockwise
    // A ground state of 12 to 15 was heard and not acknowledged; it stays
    // set (and the entry is kept) until acknowledged or aged out.
    bool helpCall = false;
    record::TimeMs helpSince = 0;
    // The stations that heard its last frame, on a merge of several
    // (tarvo-cli merge); empty for a receiver's own.
    std::vector<std::string> heardBy;
};

// A receiving station of a merge, as its last status says (tarvo-cli merge).
using Receiver = health::StationReport;

struct ThermalEntry {
    fanet::Address from;
    fanet::Thermal thermal;
    record::TimeMs heard = 0;
    std::optional<double> distance_km; // with a station
    std::optional<double> bearing_deg;
};

struct MessageEntry {
    fanet::Address from;
    record::TimeMs time = 0;
    std::uint8_t subtype = 0;
    std::string text; // raw bytes
};

// A frame this station had its module send (docs/send.md), as it stands:
// queued, then what the module or the addressee answered.
struct SentEntry {
    std::uint64_t id = 0;    // the sender's, within a run
    record::TimeMs time = 0; // of the latest news
    std::string what;        // "message", "name", "weather"
    std::optional<fanet::Address> to;
    std::string text;    // raw bytes, Windows-1252, as sent; empty for weather
    std::string outcome; // "queued", or the sender's outcome ("accepted", "ack", "refused", ...)
    std::string answer;  // the module's reply fields, e.g. "ERR,12,..."
};

class TrafficState final : public record::RecordConsumer {
  public:
    explicit TrafficState(Options options = {});

    // A record without a time counts as heard at the last time seen.
    void consume(const record::Record& record) override;
    // Ages entries and thermals out.
    void tick(record::TimeMs now) override;

    // Entries for display: help calls first, then by distance when a station
    // is known, else most recently heard first.
    std::vector<const Entry*> sorted() const;
    const std::map<fanet::Address, Entry>& entries() const { return entries_; }
    const std::deque<ThermalEntry>& thermals() const { return thermals_; }
    const std::deque<MessageEntry>& messages() const { return messages_; } // oldest first
    const std::deque<SentEntry>& sent() const { return sent_; }            // oldest first

    // News of a sent frame: replaces what was known of the same id (it keeps
    // its place), or adds it as the newest.
    void noteSent(SentEntry entry);
    const Options& options() const { return options_; }

    // The receiving stations of a merge, by station id: set or replaced,
    // and taken off.
    void setReceiver(Receiver receiver);
    void removeReceiver(const std::string& station);
    const std::map<std::string, Receiver>& receivers() const { return receivers_; }

    // Clears a help call; false if the address has none.
    bool acknowledge(fanet::Address address);
    // Number of entries with a help call.
    std::size_t helpCalls() const;

    // The latest time seen (records or ticks).
    record::TimeMs now() const { return now_; }
    // Changes whenever anything visible changes: redraw only then.
    std::uint64_t version() const { return version_; }

  private:
    Entry& entryFor(fanet::Address address, record::TimeMs time);
    void evictOne();
    void place(Entry& entry, const fanet::Position& position);
    void addThermal(fanet::Address from, const fanet::Thermal& thermal, record::TimeMs time);

    Options options_;
    std::map<fanet::Address, Entry> entries_;
    std::deque<ThermalEntry> thermals_;
    std::deque<MessageEntry> messages_;
    std::deque<SentEntry> sent_;
    std::map<std::string, Receiver> receivers_;
    record::TimeMs now_ = 0;
    std::uint64_t version_ = 0;
};

// Great-circle distance in km and initial bearing in degrees (0 = north,
// clockwise, 0 <= b < 360) from `from` to `to`.
double distanceKm(const fanet::Position& from, const fanet::Position& to);
double bearingDeg(const fanet::Position& from, const fanet::Position& to);

} // namespace tarvo::traffic
