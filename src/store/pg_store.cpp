#include "store/backend.h"
#include "store/location.h"
#include "store/pg_conn.h"
#include "store/pg_schema.h"
#include "store/schema.h"

namespace tarvo::store {

namespace {

// The store in a PostgreSQL database, for a club server that merges many
// stations. A server that went away is connected to again at the next use;
// a batch written meanwhile fails whole and may be handed again.
class PgBackend final : public Backend {
  public:
    PgBackend(std::string url, int lockTimeout_ms) : url_(std::move(url)), lockTimeout_ms_(lockTimeout_ms) {}

    bool open(std::string& error);
    WriteResult write(std::span<const ReceivedLine> batch) override;
    std::optional<std::uint64_t> prune(record::TimeMs before, std::string& error) override;
    bool forEachPosition(const Store::PositionQuery& query,
                         const std::function<void(const StoredPosition&)>& take, std::string& error) override;
    std::map<fanet::Address, std::string> names(std::string& error) override;
    std::optional<std::uint64_t> recordCount(std::string& error) override;

  private:
    // Connected, with the statements prepared; else `error` says why.
    bool ready(std::string& error);
    bool setUp(std::string& error);
    template <typename Step> bool inTransaction(std::string& error, Step step);

    std::string url_;
    int lockTimeout_ms_;
    PgConnection db_;
};

bool PgBackend::setUp(std::string& error)
{
    // A lock another program holds is waited for as long as in SQLite.
    return db_.command("SET lock_timeout = " + std::to_string(std::max(lockTimeout_ms_, 1)), error) &&
           preparePg(db_, error);
}

bool PgBackend::open(std::string& error)
{
    if (!db_.connect(url_, error)) return false;
    // The version is read before anything is written: a database of a
    // newer schema, or with other tables, is left as it was.
    const std::optional<int> version = readPgSchemaVersion(db_, error);
    if (!version) {
        error = "cannot be used as a store: " + error;
        return false;
    }
    if (*version > latestSchemaVersion) {
        error = "is a store of schema version " + std::to_string(*version) + ", newer than the " +
                std::to_string(latestSchemaVersion) +
                " this tarvo-cli knows; it is left unchanged: use a newer tarvo-cli";
        return false;
    }
    return migratePg(db_, *version, latestSchemaVersion, error) && setUp(error);
}

bool PgBackend::ready(std::string& error)
{
    if (db_.connected()) return true;
    if (!db_.reconnect(error)) {
        error = "the PostgreSQL server cannot be reached: " + error;
        return false;
    }
    return setUp(error);
}

template <typename Step> bool PgBackend::inTransaction(std::string& error, Step step)
{
    if (!ready(error) || !db_.command("BEGIN", error)) return false;
    if (step() && db_.command("COMMIT", error)) return true;
    std::string ignored;
    if (db_.connected()) db_.command("ROLLBACK", ignored);
    return false;
}

WriteResult PgBackend::write(std::span<const ReceivedLine> batch)
{
    WriteResult result;
    const bool ok = inTransaction(result.error, [&] {
        for (const ReceivedLine& line : batch) {
            const std::optional<std::uint64_t> added = db_.runPrepared(
                "record", PgParams().integer(line.time).bytes(line.station).bytes(line.line), result.error);
            if (!added) return false;
            if (*added == 0) {
                ++result.duplicates;
                continue;
            }
            ++result.stored;
            if (!derivePg(db_, line.time, line.station, line.line, result.error)) return false;
        }
        return true;
    });
    if (ok) return result;
    WriteResult failed;
    failed.ok = false;
    failed.error = std::move(result.error);
    return failed;
}

std::optional<std::uint64_t> PgBackend::prune(record::TimeMs before, std::string& error)
{
    std::optional<std::uint64_t> records;
    const bool ok = inTransaction(error, [&] {
        records = db_.run("DELETE FROM records WHERE time_ms < $1", PgParams().integer(before), error);
        return records &&
               db_.run("DELETE FROM positions WHERE time_ms < $1", PgParams().integer(before), error);
    });
    return ok ? records : std::nullopt;
}

bool PgBackend::forEachPosition(const Store::PositionQuery& wanted,
                                const std::function<void(const StoredPosition&)>& take, std::string& error)
{
    if (!ready(error)) return false;
    std::string sql = "SELECT src, station, aircraft, alt_m, time_ms, lat, lon, speed_kmh, climb_ms, ground "
                      "FROM positions WHERE time_ms >= $1 AND time_ms < $2";
    PgParams params;
    params.integer(wanted.from).integer(wanted.to);
    if (wanted.station) {
        sql += " AND station = $3";
        params.bytes(*wanted.station);
    }
    if (wanted.order == Store::Order::BySender) sql += " ORDER BY src, time_ms";
    if (wanted.order == Store::Order::ByTime) sql += " ORDER BY time_ms";
    StoredPosition position;
    return db_.forEachRow(
        sql, params,
        [&](const PgRow& row) {
            position.src = addressOfKey(row.integer(0));
            position.station = row.bytes(1);
            position.aircraft.reset();
            if (!row.null(2)) position.aircraft = static_cast<fanet::AircraftType>(row.integer(2) & 0xFF);
            position.altitudeKnown = !row.null(3);
            position.fix.alt_m = static_cast<int>(row.integer(3));
            position.fix.time = row.integer(4);
            position.fix.position = {row.real(5), row.real(6)};
            position.fix.speed_kmh = row.real(7);
            position.fix.climb_ms = row.real(8);
            position.fix.ground.reset();
            if (!row.null(9)) position.fix.ground = static_cast<std::uint8_t>(row.integer(9) & 0xFF);
            take(position);
        },
        error);
}

std::map<fanet::Address, std::string> PgBackend::names(std::string& error)
{
    std::map<fanet::Address, std::string> names;
    if (ready(error))
        db_.run("SELECT src, name FROM names", {}, error,
                [&](const PgRow& row) { names[addressOfKey(row.integer(0))] = row.bytes(1); });
    return names;
}

std::optional<std::uint64_t> PgBackend::recordCount(std::string& error)
{
    std::optional<std::uint64_t> count;
    if (!ready(error) || !db_.run("SELECT count(*) FROM records", {}, error, [&](const PgRow& row) {
            count = static_cast<std::uint64_t>(row.integer(0));
        }))
        return std::nullopt;
    return count;
}

} // namespace

std::unique_ptr<Backend> openPostgresBackend(const std::string& url, std::string& error,
                                             const StoreOptions& options)
{
    auto backend = std::make_unique<PgBackend>(url, options.busyTimeout_ms);
    std::string why;
    if (!backend->open(why)) {
        error = shownLocation(url) + ": " + why;
        return nullptr;
    }
    return backend;
}

} // namespace tarvo::store
