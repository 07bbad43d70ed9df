#include <set>
#include <tuple>
#include <variant>

#include "store/backend.h"
#include "store/derived_row.h"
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
        error = newerSchemaRefusal(*version);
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

// Rows in one statement at the most: PostgreSQL takes up to 65535
// parameters, and a tick's batch fits in one.
constexpr std::size_t rowsPerStatement = 1000;

// "($1, $2), ($3, $4)" for two rows of two columns.
std::string valuesList(std::size_t rows, std::size_t columns)
{
    std::string text;
    std::size_t parameter = 1;
    for (std::size_t row = 0; row < rows; ++row) {
        text += row == 0 ? "(" : ", (";
        for (std::size_t column = 0; column < columns; ++column)
            text += (column == 0 ? "$" : ", $") + std::to_string(parameter++);
        text += ')';
    }
    return text;
}

WriteResult PgBackend::write(std::span<const ReceivedLine> batch)
{
    WriteResult result;
    // A few statements a batch rather than a few a record: each is a round
    // trip to the server, and what they cost the station is mostly those.
    auto writeChunk = [&](std::span<const ReceivedLine> chunk) {
        PgParams records;
        for (const ReceivedLine& line : chunk)
            records.integer(line.time).bytes(line.station).bytes(line.line);
        using Key = std::tuple<std::int64_t, std::string, std::string>;
        std::multiset<Key> added;
        if (!db_.run("INSERT INTO records(time_ms, station, line) VALUES " + valuesList(chunk.size(), 3) +
                         " ON CONFLICT DO NOTHING RETURNING time_ms, station, line",
                     records, result.error, [&](const PgRow& row) {
                         added.insert({row.integer(0), row.bytes(1), row.bytes(2)});
                     }))
            return false;
        PgParams positions;
        std::size_t positionRows = 0;
        for (const ReceivedLine& line : chunk) {
            // A line twice in the chunk was added once: the first is new.
            const auto found = added.find(Key{line.time, line.station, line.line});
            if (found == added.end()) {
                ++result.duplicates;
                continue;
            }
            added.erase(found);
            ++result.stored;
            const DerivedRow row = deriveRow(line.line);
            if (const auto* position = std::get_if<PositionRow>(&row)) {
                addPosition(positions, line.time, line.station, *position);
                ++positionRows;
            } else if (std::holds_alternative<NameRow>(row) &&
                       !derivePg(db_, line.time, line.station, line.line, result.error)) {
                return false;
            }
        }
        return positionRows == 0 ||
               db_.run("INSERT INTO positions(time_ms, station, src, lat, lon, alt_m, speed_kmh, climb_ms, "
                       "aircraft, ground) VALUES " +
                           valuesList(positionRows, 10),
                       positions, result.error)
                   .has_value();
    };
    const bool ok = inTransaction(result.error, [&] {
        for (std::size_t start = 0; start < batch.size(); start += rowsPerStatement)
            if (!writeChunk(batch.subspan(start, std::min(rowsPerStatement, batch.size() - start))))
                return false;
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
    PgParams params;
    params.integer(wanted.from).integer(wanted.to);
    if (wanted.station) params.bytes(*wanted.station);
    StoredPosition position;
    return db_.forEachRow(
        positionQuerySql(wanted), params,
        [&](const PgRow& row) {
            readPosition(row, position);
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
