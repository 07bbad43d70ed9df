#include "health/registry.h"

#include <algorithm>

namespace tarvo::health {

Registry::Registry(std::string version, record::TimeMs startedMs)
{
    status_.version = std::move(version);
    status_.startedMs = startedMs;
}

void Registry::add(std::string part, Reporter reporter)
{
    const auto known = std::find_if(reporters_.begin(), reporters_.end(),
                                    [&part](const auto& entry) { return entry.first == part; });
    if (known != reporters_.end()) {
        known->second = std::move(reporter);
        return;
    }
    reporters_.emplace_back(std::move(part), std::move(reporter));
}

std::vector<std::string> Registry::parts() const
{
    std::vector<std::string> out;
    for (const auto& [part, reporter] : reporters_)
        out.push_back(part);
    return out;
}

const StationStatus& Registry::collect(record::TimeMs now)
{
    status_.nowMs = now;
    for (const auto& [part, reporter] : reporters_)
        if (reporter) reporter(status_);
    return status_;
}

} // namespace tarvo::health
