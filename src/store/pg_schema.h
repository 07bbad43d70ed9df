#pragma once

#include <optional>
#include <string>

#include "store/derived_row.h"
#include "store/pg_conn.h"

namespace tarvo::store {

// The store's tables in PostgreSQL: the same as in SQLite (schema.cpp), with
// PostgreSQL's types, and the same versions.

// 0 for a database (schema) without tables, nullopt with `error` for one that
// holds tables but is no store. Reads only.
std::optional<int> readPgSchemaVersion(PgConnection& db, std::string& error);

// Brings the schema up to `to`, each step in a transaction of its own under
// an advisory lock, so that stations opening a new database at the same time
// make it once.
bool migratePg(PgConnection& db, int from, int to, std::string& error);

// The statements deriving runs: "position" and "name".
bool preparePg(PgConnection& db, std::string& error);

// What a record adds to positions and names, written in the caller's
// transaction.
// A position's columns, in the order of the positions table, added to
// `params`: one row of a statement, or the next row of a multi-row one.
PgParams& addPosition(PgParams& params, std::int64_t time, std::string_view station,
                      const PositionRow& position);

bool derivePg(PgConnection& db, std::int64_t time, std::string_view station, std::string_view line,
              std::string& error);

} // namespace tarvo::store
