#include "store/pg_schema.h"

#include <variant>

#include "store/derived_row.h"
#include "store/schema.h"

namespace tarvo::store {

namespace {

// Step N makes version N, as in schema.cpp; never changed once released.
// Stations and lines are BYTEA: both come from the radio or the network, raw
// 8-bit bytes that a TEXT column would refuse when they are not UTF-8. The
// key takes the line's SHA-256 rather than the line, since a B-tree entry
// holds at most about 2.7 kB and a journal's line may be longer.
constexpr std::string_view steps[] = {
    R"sql(
CREATE TABLE schema_version(version BIGINT NOT NULL);
INSERT INTO schema_version(version) VALUES(0);
CREATE TABLE records(
  time_ms BIGINT NOT NULL,
  station BYTEA NOT NULL,
  line BYTEA NOT NULL,
  line_key BYTEA GENERATED ALWAYS AS (sha256(line)) STORED,
  PRIMARY KEY(time_ms, station, line_key)
);
)sql",
    R"sql(
CREATE TABLE positions(
  time_ms BIGINT NOT NULL,
  station BYTEA NOT NULL,
  src BIGINT NOT NULL,
  lat DOUBLE PRECISION NOT NULL,
  lon DOUBLE PRECISION NOT NULL,
  alt_m BIGINT,
  speed_kmh DOUBLE PRECISION NOT NULL,
  climb_ms DOUBLE PRECISION NOT NULL,
  aircraft BIGINT,
  ground BIGINT
);
CREATE INDEX positions_by_src ON positions(src, time_ms);
CREATE INDEX positions_by_time ON positions(time_ms);
CREATE TABLE names(
  src BIGINT PRIMARY KEY,
  name BYTEA NOT NULL,
  time_ms BIGINT NOT NULL
);
)sql",
};

// Any number: the stores' advisory lock for a change of schema.
constexpr const char* schemaLock = "SELECT pg_advisory_xact_lock(5147297240)";

bool fillFromRecords(PgConnection& db, std::string& error)
{
    // Read whole before writing: one connection runs one statement at a time.
    struct Line {
        std::int64_t time;
        std::string station, line;
    };
    std::vector<Line> lines;
    if (!preparePg(db, error)) return false;
    if (!db.run("SELECT time_ms, station, line FROM records", {}, error, [&](const PgRow& row) {
            lines.push_back({row.integer(0), row.bytes(1), row.bytes(2)});
        }))
        return false;
    for (const Line& line : lines)
        if (!derivePg(db, line.time, line.station, line.line, error)) return false;
    return true;
}

bool runStep(PgConnection& db, int version, std::string& error)
{
    std::string ignored;
    if (!db.command("BEGIN", error)) return false;
    bool ok = db.command(schemaLock, error);
    // Another station may have made this step while this one waited.
    const std::optional<int> now = ok ? readPgSchemaVersion(db, error) : std::nullopt;
    ok = now.has_value();
    if (ok && *now < version) {
        ok = db.command(steps[version - 1], error);
        if (ok && version == 2) ok = fillFromRecords(db, error);
        if (ok)
            ok = db.run("UPDATE schema_version SET version = $1", PgParams().integer(version), error)
                     .has_value();
    }
    if (ok) ok = db.command("COMMIT", error);
    if (!ok) db.command("ROLLBACK", ignored);
    return ok;
}

} // namespace

static_assert(std::size(steps) == latestSchemaVersion);

std::optional<int> readPgSchemaVersion(PgConnection& db, std::string& error)
{
    std::int64_t tables = 0, versions = 0;
    if (!db.run("SELECT count(*), count(*) FILTER (WHERE tablename = 'schema_version') FROM pg_tables "
                "WHERE schemaname = current_schema()",
                {}, error, [&](const PgRow& row) {
                    tables = row.integer(0);
                    versions = row.integer(1);
                }))
        return std::nullopt;
    if (tables == 0) return 0;
    if (versions == 0) {
        error = "it holds tables but no schema version: not a Tarvo store";
        return std::nullopt;
    }
    std::optional<std::int64_t> version;
    if (!db.run("SELECT max(version) FROM schema_version", {}, error, [&](const PgRow& row) {
            if (!row.null(0)) version = row.integer(0);
        }))
        return std::nullopt;
    if (!version) {
        error = "its schema version is missing";
        return std::nullopt;
    }
    return static_cast<int>(*version);
}

bool migratePg(PgConnection& db, int from, int to, std::string& error)
{
    for (int version = from + 1; version <= to; ++version) {
        if (!runStep(db, version, error)) {
            error = "bringing the schema to version " + std::to_string(version) + ": " + error;
            return false;
        }
    }
    return true;
}

bool preparePg(PgConnection& db, std::string& error)
{
    // Prepared statements outlive a transaction that failed: made afresh.
    if (!db.command("DEALLOCATE ALL", error)) return false;
    PgParams position;
    position.integer(0).bytes("").integer(0).real(0).real(0).integer(0).real(0).real(0).integer(0).integer(0);
    PgParams name;
    name.integer(0).bytes("").integer(0);
    return db.prepare("position",
                      "INSERT INTO positions(time_ms, station, src, lat, lon, alt_m, speed_kmh, climb_ms, "
                      "aircraft, ground) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
                      position, error) &&
           // The name heard last wins, as in SQLite.
           db.prepare(
               "name",
               "INSERT INTO names(src, name, time_ms) VALUES($1, $2, $3) ON CONFLICT(src) DO UPDATE SET "
               "name = excluded.name, time_ms = excluded.time_ms WHERE excluded.time_ms >= names.time_ms",
               name, error);
}

PgParams& addPosition(PgParams& params, std::int64_t time, std::string_view station,
                      const PositionRow& position)
{
    return params.integer(time)
        .bytes(station)
        .integer(position.src)
        .real(position.lat)
        .real(position.lon)
        .integer(position.alt_m)
        .real(position.speed_kmh)
        .real(position.climb_ms)
        .integer(position.aircraft)
        .integer(position.ground);
}

bool derivePg(PgConnection& db, std::int64_t time, std::string_view station, std::string_view line,
              std::string& error)
{
    const DerivedRow row = deriveRow(line);
    if (const auto* position = std::get_if<PositionRow>(&row)) {
        PgParams params;
        return db.runPrepared("position", addPosition(params, time, station, *position), error).has_value();
    }
    if (const auto* name = std::get_if<NameRow>(&row))
        return db.runPrepared("name", PgParams().integer(name->src).bytes(name->name).integer(time), error)
            .has_value();
    return true;
}

} // namespace tarvo::store
