#pragma once

#include <optional>
#include <string>

#include "store/sqlite_db.h"

namespace tarvo::store {

// The schema this program writes.
inline constexpr int latestSchemaVersion = 2;

// The schema's version in a store file: 0 for an empty file (nothing in it
// yet), nullopt with `error` for a file that is not a store or cannot be
// read. Reads only: the file is not changed.
std::optional<int> readSchemaVersion(Database& db, std::string& error);

// Brings the schema from `from` up to `to`, each step in a transaction of its
// own with its new version, so a step that fails leaves the last good one.
bool migrate(Database& db, int from, int to, std::string& error);

} // namespace tarvo::store
