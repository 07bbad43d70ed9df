#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace tarvo::store {

// Parameters of one statement, all sent in binary (bytes as they are, no
// quoting or escaping of anything received): BIGINT, DOUBLE PRECISION,
// BYTEA or NULL.
class PgParams {
  public:
    PgParams& integer(std::optional<std::int64_t> value);
    PgParams& real(double value);
    PgParams& bytes(std::string_view value);

    int count() const { return static_cast<int>(types_.size()); }
    const unsigned* types() const { return types_.data(); }
    std::vector<const char*> values() const;
    const int* lengths() const { return lengths_.data(); }
    const int* formats() const { return formats_.data(); }

  private:
    std::vector<unsigned> types_;
    std::vector<std::string> buffers_;
    std::vector<bool> null_;
    std::vector<int> lengths_, formats_;
};

// One row of a binary result, read by column.
class PgRow {
  public:
    PgRow(const pg_result* result, int row) : result_(result), row_(row) {}
    bool null(int column) const;
    std::int64_t integer(int column) const; // BIGINT; 0 for NULL
    double real(int column) const;          // DOUBLE PRECISION
    std::string bytes(int column) const;    // BYTEA

  private:
    const pg_result* result_;
    int row_;
};

// One libpq connection. Errors come back as text with the server's reason
// on one line; a connection that broke is made again by reconnect().
class PgConnection {
  public:
    PgConnection() = default;
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // `url` is handed to libpq as it is (its password too, and PGPASSFILE or
    // ~/.pgpass where it has none); it is never put in `error`.
    bool connect(const std::string& url, std::string& error);
    bool connected() const;
    // Connects anew after the server went away.
    bool reconnect(std::string& error);

    // Statements without parameters or results (several in one string).
    bool command(std::string_view sql, std::string& error);
    // One statement; the rows changed or returned, or nullopt with `error`.
    std::optional<std::uint64_t> run(const std::string& sql, const PgParams& params, std::string& error,
                                     const std::function<void(const PgRow&)>& row = {});
    bool prepare(const std::string& name, const std::string& sql, const PgParams& shape, std::string& error);
    std::optional<std::uint64_t> runPrepared(const std::string& name, const PgParams& params,
                                             std::string& error);
    // A query whose rows are handed on one at a time as they come, never
    // all held at once.
    bool forEachRow(const std::string& sql, const PgParams& params,
                    const std::function<void(const PgRow&)>& row, std::string& error);

  private:
    std::string lastError() const;
    pg_conn* conn_ = nullptr;
};

} // namespace tarvo::store
