#include "store/backend.h"
#include "store/derive.h"
#include "store/schema.h"
#include "store/sqlite_db.h"

namespace tarvo::store {

namespace {

// One SQLite file in WAL mode.
class SqliteBackend final : public Backend {
  public:
    WriteResult write(std::span<const ReceivedLine> batch) override;
    std::optional<std::uint64_t> prune(record::TimeMs before, std::string& error) override;
    bool forEachPosition(const Store::PositionQuery& query,
                         const std::function<void(const StoredPosition&)>& take, std::string& error) override;
    std::map<fanet::Address, std::string> names(std::string& error) override;
    std::optional<std::uint64_t> recordCount(std::string& error) override;

    // Declared in the order they must go: the statements before their database.
    Database db;
    Statement insertRecord;
    Deriver deriver;
};

} // namespace

std::unique_ptr<Backend> openSqliteBackend(const std::string& path, std::string& error,
                                           const StoreOptions& options)
{
    auto impl = std::make_unique<SqliteBackend>();
    if (!impl->db.open(path, error)) return nullptr;
    impl->db.busyTimeout(options.busyTimeout_ms);

    // The version is read before anything is written: a file this program
    // cannot keep is left byte for byte as it was (WAL mode alone would
    // change its header).
    std::string why;
    const std::optional<int> version = readSchemaVersion(impl->db, why);
    if (!version) {
        error = path + " cannot be used as a store: " + why;
        return nullptr;
    }
    if (*version > latestSchemaVersion) {
        error = path + " " + newerSchemaRefusal(*version);
        return nullptr;
    }
    // 4096-byte pages, SQLite's default.
    const std::string limit = options.maxSize_bytes > 0 ? "; PRAGMA max_page_count = " +
                                                              std::to_string(options.maxSize_bytes / 4096)
                                                        : "";
    if (!impl->db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL" + limit, why) ||
        !migrate(impl->db, *version, latestSchemaVersion, why)) {
        error = path + ": " + why;
        return nullptr;
    }
    impl->insertRecord = Statement(
        impl->db.handle(), "INSERT OR IGNORE INTO records(time_ms, station, line) VALUES(?1, ?2, ?3)", why);
    if (!impl->insertRecord || !impl->deriver.prepare(impl->db.handle(), why)) {
        error = path + ": " + why;
        return nullptr;
    }
    return impl;
}

WriteResult SqliteBackend::write(std::span<const ReceivedLine> batch)
{
    WriteResult result;
    SqliteBackend& s = *this;
    std::string ignored;
    auto fail = [&](std::string why) {
        s.insertRecord.reset();
        s.db.exec("ROLLBACK", ignored);
        result = {};
        result.ok = false;
        result.error = std::move(why);
        return result;
    };
    if (!s.db.exec("BEGIN IMMEDIATE", result.error)) {
        result.ok = false;
        return result;
    }
    for (const ReceivedLine& line : batch) {
        s.insertRecord.bind(1, std::int64_t{line.time});
        s.insertRecord.bindText(2, line.station);
        s.insertRecord.bindBlob(3, line.line);
        if (s.insertRecord.step() != Statement::Step::Done) return fail(s.insertRecord.error());
        s.insertRecord.reset();
        if (s.db.changes() == 0) {
            ++result.duplicates;
            continue;
        }
        ++result.stored;
        std::string why;
        if (!s.deriver.derive(line.time, line.station, line.line, why)) return fail(why);
    }
    std::string why;
    if (!s.db.exec("COMMIT", why)) return fail(why);
    return result;
}

std::optional<std::uint64_t> SqliteBackend::prune(record::TimeMs before, std::string& error)
{
    SqliteBackend& s = *this;
    auto remove = [&](const char* sql) -> std::optional<std::uint64_t> {
        Statement statement(s.db.handle(), sql, error);
        if (!statement) return std::nullopt;
        statement.bind(1, std::int64_t{before});
        if (statement.step() != Statement::Step::Done) {
            error = statement.error();
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(s.db.changes());
    };
    if (!s.db.exec("BEGIN IMMEDIATE", error)) return std::nullopt;
    const std::optional<std::uint64_t> records = remove("DELETE FROM records WHERE time_ms < ?1");
    if (records && remove("DELETE FROM positions WHERE time_ms < ?1") && s.db.exec("COMMIT", error))
        return records;
    std::string ignored;
    s.db.exec("ROLLBACK", ignored);
    return std::nullopt;
}

bool SqliteBackend::forEachPosition(const Store::PositionQuery& wanted,
                                    const std::function<void(const StoredPosition&)>& take,
                                    std::string& error)
{
    Statement query(db.handle(), positionQuerySql(wanted), error);
    if (!query) return false;
    query.bind(1, std::int64_t{wanted.from});
    query.bind(2, std::int64_t{wanted.to});
    if (wanted.station) query.bindText(3, *wanted.station);
    // The statement's columns under the names readPosition uses.
    struct Row {
        const Statement& s;
        bool null(int column) const { return s.columnNull(column); }
        std::int64_t integer(int column) const { return s.columnInt(column); }
        double real(int column) const { return s.columnDouble(column); }
        std::string bytes(int column) const { return s.columnBytes(column); }
    };
    StoredPosition position;
    for (;;) {
        const Statement::Step step = query.step();
        if (step == Statement::Step::Done) return true;
        if (step == Statement::Step::Failed) {
            error = query.error();
            return false;
        }
        readPosition(Row{query}, position);
        take(position);
    }
}

std::map<fanet::Address, std::string> SqliteBackend::names(std::string& error)
{
    std::map<fanet::Address, std::string> names;
    Statement query(db.handle(), "SELECT src, name FROM names", error);
    while (query && query.step() == Statement::Step::Row)
        names[addressOfKey(query.columnInt(0))] = query.columnBytes(1);
    return names;
}

std::optional<std::uint64_t> SqliteBackend::recordCount(std::string& error)
{
    Statement query(db.handle(), "SELECT count(*) FROM records", error);
    if (!query) return std::nullopt;
    if (query.step() != Statement::Step::Row) {
        error = query.error();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(query.columnInt(0));
}

} // namespace tarvo::store
