#include "store/logbook.h"

#include <map>
#include <tuple>

namespace tarvo::store {

namespace {

// One sender's fixes of the span, each once.
struct SenderFixes {
    std::vector<Fix> fixes;
    std::vector<std::optional<fanet::AircraftType>> aircraft;

    static auto order(const Fix& fix)
    {
        return std::tuple(fix.position.lat_deg, fix.position.lon_deg, fix.alt_m, fix.speed_kmh, fix.climb_ms,
                          fix.ground);
    }

    void take(const StoredPosition& position)
    {
        // Heard by several stations: once. Two frames of one millisecond
        // come in the database's own order: the least is kept, the same
        // from SQLite and PostgreSQL.
        if (!fixes.empty() && fixes.back().time == position.fix.time) {
            if (order(position.fix) < order(fixes.back())) {
                fixes.back() = position.fix;
                aircraft.back() = position.aircraft;
            }
            return;
        }
        fixes.push_back(position.fix);
        aircraft.push_back(position.aircraft);
    }
};

void addFlights(fanet::Address address, const SenderFixes& sender,
                const std::optional<record::Station>& station, const FlightRules& rules,
                std::vector<LogbookFlight>& out)
{
    for (const Flight& flight : findFlights(sender.fixes, station, rules)) {
        LogbookFlight& entry = out.emplace_back();
        entry.address = address;
        entry.flight = flight;
        entry.fixes.assign(sender.fixes.begin() + static_cast<std::ptrdiff_t>(flight.first),
                           sender.fixes.begin() + static_cast<std::ptrdiff_t>(flight.last) + 1);
        for (std::size_t i = flight.first; i <= flight.last; ++i)
            if (sender.aircraft[i]) entry.aircraft = *sender.aircraft[i];
    }
}

} // namespace

std::optional<std::vector<LogbookFlight>> logbook(Store& store, record::TimeMs from, record::TimeMs to,
                                                  const std::optional<record::Station>& station,
                                                  std::string& error, const FlightRules& rules)
{
    // Read by time, the day's rows alone however long the history, and
    // sorted out by sender here.
    std::map<fanet::Address, SenderFixes> senders;
    const Store::PositionQuery query{from, to, std::nullopt, Store::Order::ByTime};
    if (!store.forEachPosition(
            query, [&](const StoredPosition& position) { senders[position.src].take(position); }, error))
        return std::nullopt;

    std::vector<LogbookFlight> flights;
    for (const auto& [address, sender] : senders)
        addFlights(address, sender, station, rules, flights);
    const auto names = store.names(error);
    for (LogbookFlight& flight : flights) {
        const auto name = names.find(flight.address);
        if (name != names.end()) flight.name = name->second;
    }
    return flights;
}

} // namespace tarvo::store
