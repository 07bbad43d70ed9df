#include "store/backend.h"

#include "store/schema.h"

namespace tarvo::store {

std::string newerSchemaRefusal(int version)
{
    return "is a store of schema version " + std::to_string(version) + ", newer than the " +
           std::to_string(latestSchemaVersion) +
           " this tarvo-cli knows; it is left unchanged: use a newer tarvo-cli";
}

std::string positionQuerySql(const Store::PositionQuery& query)
{
    std::string sql = "SELECT src, station, aircraft, alt_m, time_ms, lat, lon, speed_kmh, climb_ms, ground "
                      "FROM positions WHERE time_ms >= $1 AND time_ms < $2";
    if (query.station) sql += " AND station = $3";
    // Positions of one sender in one millisecond (heard by two stations, or
    // two frames at once) come in the same order from either database, so
    // that what keeps the first of them keeps the same one.
    if (query.order == Store::Order::BySender) sql += " ORDER BY src, time_ms, station, lat, lon";
    if (query.order == Store::Order::ByTime) sql += " ORDER BY time_ms, src, station, lat, lon";
    return sql;
}

} // namespace tarvo::store
