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

// Each nullptr with `error` naming the location (a URL without its
// password) and the reason.
std::unique_ptr<Backend> openSqliteBackend(const std::string& path, std::string& error,
                                           const StoreOptions& options);
std::unique_ptr<Backend> openPostgresBackend(const std::string& url, std::string& error,
                                             const StoreOptions& options);

} // namespace tarvo::store
