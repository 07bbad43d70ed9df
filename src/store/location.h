#pragma once

#include <string>
#include <string_view>

namespace tarvo::store {

// Where a store is: a file (SQLite), or a PostgreSQL server given as a
// libpq URL (postgresql://... or postgres://...).
bool isPostgresLocation(std::string_view location);

// The location as messages and the status show it: a URL without its
// password (the one between user and host, and a password= parameter), a
// file as it is.
std::string shownLocation(std::string_view location);

} // namespace tarvo::store
