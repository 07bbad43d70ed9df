#include "store/logbook.h"

namespace tarvo::store {

namespace {

// One sender's fixes as they come from the store (by sender, then time).
class SenderFlights {
  public:
    SenderFlights(const std::optional<record::Station>& station, const FlightRules& rules,
                  std::vector<LogbookFlight>& out)
        : station_(station), rules_(rules), out_(out)
    {
    }

    void take(const StoredPosition& position)
    {
        if (!fixes_.empty() && position.src != address_) finish();
        address_ = position.src;
        // Heard by several stations: once.
        if (!fixes_.empty() && fixes_.back().time == position.fix.time) return;
        fixes_.push_back(position.fix);
        aircraft_.push_back(position.aircraft);
    }

    void finish()
    {
        for (const Flight& flight : findFlights(fixes_, station_, rules_)) {
            LogbookFlight& entry = out_.emplace_back();
            entry.address = address_;
            entry.flight = flight;
            entry.fixes.assign(fixes_.begin() + static_cast<std::ptrdiff_t>(flight.first),
                               fixes_.begin() + static_cast<std::ptrdiff_t>(flight.last) + 1);
            for (std::size_t i = flight.first; i <= flight.last; ++i)
                if (aircraft_[i]) entry.aircraft = *aircraft_[i];
        }
        fixes_.clear();
        aircraft_.clear();
    }

  private:
    const std::optional<record::Station>& station_;
    const FlightRules& rules_;
    std::vector<LogbookFlight>& out_;
    fanet::Address address_;
    std::vector<Fix> fixes_;
    std::vector<std::optional<fanet::AircraftType>> aircraft_;
};

} // namespace

std::optional<std::vector<LogbookFlight>> logbook(Store& store, record::TimeMs from, record::TimeMs to,
                                                  const std::optional<record::Station>& station,
                                                  std::string& error, const FlightRules& rules)
{
    std::vector<LogbookFlight> flights;
    SenderFlights sender(station, rules, flights);
    if (!store.forEachPosition(
            from, to, [&](const StoredPosition& position) { sender.take(position); }, error))
        return std::nullopt;
    sender.finish();
    const auto names = store.names(error);
    for (LogbookFlight& flight : flights) {
        const auto name = names.find(flight.address);
        if (name != names.end()) flight.name = name->second;
    }
    return flights;
}

} // namespace tarvo::store
