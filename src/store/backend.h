#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "store/store.h"

namespace tarvo::store {

// The seam between Store and the database that holds it: SQLite
// (sqlite_store.cpp) or PostgreSQL (pg_store.cpp). Both keep the same
// tables and answer the same queries; Store::open picks one by location.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual WriteResult write(std::span<const ReceivedLine> batch) = 0;
    virtual std::optional<std::uint64_t> prune(record::TimeMs before, std::string& error) = 0;
    virtual bool forEachPosition(const Store::PositionQuery& query,
                                 const std::function<void(const StoredPosition&)>& take,
                                 std::string& error) = 0;
    virtual std::map<fanet::Address, std::string> names(std::string& error) = 0;
    virtual std::optional<std::uint64_t> recordCount(std::string& error) = 0;
};

// What both backends say and ask alike.

// The refusal of a store of a newer schema than this program's.
std::string newerSchemaRefusal(int version);

// The positions a query wants: the columns readPosition reads, from
// $1 (from) to $2 (to), of station $3 when one is wanted. SQLite numbers
// $N parameters in the order they first appear, which is N here.
std::string positionQuerySql(const Store::PositionQuery& query);

// One row of positionQuerySql into `out`; a Row has null, integer (0 for
// NULL), real and bytes, by column.
template <typename Row> void readPosition(const Row& row, StoredPosition& out)
{
    out.src = addressOfKey(row.integer(0));
    out.station = row.bytes(1);
    out.aircraft.reset();
    if (!row.null(2)) out.aircraft = static_cast<fanet::AircraftType>(row.integer(2) & 0xFF);
    out.altitudeKnown = !row.null(3);
    out.fix.alt_m = static_cast<int>(row.integer(3));
    out.fix.time = row.integer(4);
    out.fix.position = {row.real(5), row.real(6)};
    out.fix.speed_kmh = row.real(7);
    out.fix.climb_ms = row.real(8);
    out.fix.ground.reset();
    if (!row.null(9)) out.fix.ground = static_cast<std::uint8_t>(row.integer(9) & 0xFF);
}

// Each nullptr with `error` naming the location (a URL without its
// password) and the reason.
std::unique_ptr<Backend> openSqliteBackend(const std::string& path, std::string& error,
                                           const StoreOptions& options);
std::unique_ptr<Backend> openPostgresBackend(const std::string& url, std::string& error,
                                             const StoreOptions& options);

} // namespace tarvo::store
