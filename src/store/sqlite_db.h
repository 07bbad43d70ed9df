#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tarvo::store {

// A thin owner of one SQLite connection and its statements: errors come back
// as text with SQLite's own reason, never as exceptions or crashes.
class Statement {
  public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql, std::string& error);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }

    // Parameters count from 1, as SQLite's do.
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind(int index, std::optional<std::int64_t> value);
    void bind(int index, std::optional<double> value);
    // Raw bytes, kept exactly (the radio's 8-bit text).
    void bindBlob(int index, std::string_view bytes);
    void bindText(int index, std::string_view text);

    // One step: Row, Done, or Failed (then error() says why).
    enum class Step { Row, Done, Failed };
    Step step();
    // Ready to run again with new parameters.
    void reset();

    std::int64_t columnInt(int index) const;
    double columnDouble(int index) const;
    bool columnNull(int index) const;
    std::string columnBytes(int index) const;

    std::string error() const;

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
  public:
    Database() = default;
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (and creates when missing) the file; false with `error` naming
    // the file and SQLite's reason.
    bool open(const std::string& path, std::string& error);
    void close();
    sqlite3* handle() const { return db_; }

    // Runs statements without results; false with SQLite's reason in `error`.
    bool exec(std::string_view sql, std::string& error);
    // Waits up to `ms` for a lock another connection holds.
    void busyTimeout(int ms);
    // Rows changed by the last statement.
    int changes() const;

  private:
    sqlite3* db_ = nullptr;
};

} // namespace tarvo::store
