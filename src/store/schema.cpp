#include "store/schema.h"

#include <string_view>

#include "store/derive.h"

namespace tarvo::store {

namespace {

// Each step's SQL, in order; step N makes version N. A step is never changed
// once released: a change of schema is a new step.
//
// 1: the records, as received. The key (time, station, line) is what makes
//    a record the same record in two journals.
// 2: what the queries read, derived from the records: positions (tracking
//    and ground tracking frames) by sender and by time, and each sender's
//    last name. Filled from the records already there.
constexpr std::string_view steps[] = {
    R"sql(
CREATE TABLE schema_version(version INTEGER NOT NULL);
INSERT INTO schema_version(version) VALUES(0);
CREATE TABLE records(
  time_ms INTEGER NOT NULL,
  station TEXT NOT NULL,
  line BLOB NOT NULL,
  PRIMARY KEY(time_ms, station, line)
) WITHOUT ROWID;
)sql",
    R"sql(
CREATE TABLE positions(
  time_ms INTEGER NOT NULL,
  station TEXT NOT NULL,
  src INTEGER NOT NULL,
  lat REAL NOT NULL,
  lon REAL NOT NULL,
  alt_m INTEGER,
  speed_kmh REAL NOT NULL,
  climb_ms REAL NOT NULL,
  aircraft INTEGER,
  ground INTEGER
);
CREATE INDEX positions_by_src ON positions(src, time_ms);
CREATE INDEX positions_by_time ON positions(time_ms);
CREATE TABLE names(
  src INTEGER PRIMARY KEY,
  name BLOB NOT NULL,
  time_ms INTEGER NOT NULL
);
)sql",
};

static_assert(std::size(steps) == latestSchemaVersion);

bool fillFromRecords(Database& db, std::string& error)
{
    Deriver deriver;
    if (!deriver.prepare(db.handle(), error)) return false;
    Statement records(db.handle(), "SELECT time_ms, station, line FROM records", error);
    if (!records) return false;
    for (;;) {
        const Statement::Step step = records.step();
        if (step == Statement::Step::Done) return true;
        if (step == Statement::Step::Failed) {
            error = records.error();
            return false;
        }
        if (!deriver.derive(records.columnInt(0), records.columnBytes(1), records.columnBytes(2), error))
            return false;
    }
}

bool runStep(Database& db, int version, std::string& error)
{
    if (!db.exec("BEGIN IMMEDIATE", error)) return false;
    std::string ignored;
    bool ok = db.exec(steps[version - 1], error);
    if (ok && version == 2) ok = fillFromRecords(db, error);
    if (ok) {
        Statement set(db.handle(), "UPDATE schema_version SET version = ?1", error);
        ok = set && (set.bind(1, std::int64_t{version}), set.step() == Statement::Step::Done);
        if (set && !ok) error = set.error();
    }
    if (ok) ok = db.exec("COMMIT", error);
    if (!ok) db.exec("ROLLBACK", ignored);
    return ok;
}

} // namespace

std::optional<int> readSchemaVersion(Database& db, std::string& error)
{
    Statement tables(db.handle(),
                     "SELECT count(*), sum(name = 'schema_version') FROM sqlite_master WHERE type = 'table'",
                     error);
    if (!tables) return std::nullopt;
    if (tables.step() != Statement::Step::Row) {
        error = tables.error();
        return std::nullopt;
    }
    if (tables.columnInt(0) == 0) return 0;
    if (tables.columnInt(1) == 0) {
        error = "it holds tables but no schema version: not a Tarvo store";
        return std::nullopt;
    }
    Statement version(db.handle(), "SELECT max(version) FROM schema_version", error);
    if (!version) return std::nullopt;
    if (version.step() != Statement::Step::Row || version.columnNull(0)) {
        error = "its schema version is missing";
        return std::nullopt;
    }
    return static_cast<int>(version.columnInt(0));
}

bool migrate(Database& db, int from, int to, std::string& error)
{
    for (int version = from + 1; version <= to; ++version) {
        if (!runStep(db, version, error)) {
            error = "bringing the schema to version " + std::to_string(version) + ": " + error;
            return false;
        }
    }
    return true;
}

} // namespace tarvo::store
