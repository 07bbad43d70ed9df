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
    // Ties (one sender's positions in one millisecond) come in either
    // database's own order: ordering them too would cost the logbook half
    // as much again, so what reads them picks among them (logbook.cpp).
    if (query.order == Store::Order::BySender) sql += " ORDER BY src, time_ms";
    if (query.order == Store::Order::ByTime) sql += " ORDER BY time_ms";
    return sql;
}

} // namespace tarvo::store
