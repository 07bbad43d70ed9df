#include "store/pg_conn.h"

#include <libpq-fe.h>

#include <bit>
#include <cstring>

namespace tarvo::store {

namespace {

// PostgreSQL's type ids (pg_type.oid) of what the store's tables hold.
constexpr unsigned int8Oid = 20;
constexpr unsigned float8Oid = 701;
constexpr unsigned byteaOid = 17;

std::string bigEndian(std::uint64_t value)
{
    std::string bytes(8, '\0');
    for (int i = 7; i >= 0; --i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

std::uint64_t fromBigEndian(const char* bytes, int length)
{
    std::uint64_t value = 0;
    for (int i = 0; i < length && i < 8; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// libpq's messages span lines ("server closed the connection
// unexpectedly\n\tThis probably means..."): one line for a log.
std::string oneLine(const char* message)
{
    std::string text;
    bool space = false;
    for (const char* c = message != nullptr ? message : ""; *c != '\0'; ++c) {
        if (*c == '\n' || *c == '\t' || *c == '\r' || *c == ' ') {
            space = !text.empty();
            continue;
        }
        if (space) text += ' ';
        space = false;
        text += *c;
    }
    return text.empty() ? "unknown error" : text;
}

// The server's notices ("relation exists, skipping") are not for the
// station's standard error.
void ignoreNotice(void*, const char*) {}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

std::optional<std::uint64_t> changed(PGresult* raw, std::string& error,
                                     const std::function<void(const PgRow&)>& row)
{
    const Result result(raw, &PQclear);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_TUPLES_OK) {
        const int rows = PQntuples(result.get());
        if (row)
            for (int i = 0; i < rows; ++i)
                row(PgRow(result.get(), i));
        return static_cast<std::uint64_t>(rows);
    }
    if (status == PGRES_COMMAND_OK) {
        const char* tuples = PQcmdTuples(result.get());
        return tuples[0] == '\0' ? 0 : std::stoull(tuples);
    }
    error = oneLine(result ? PQresultErrorMessage(result.get()) : nullptr);
    return std::nullopt;
}

} // namespace

PgParams& PgParams::integer(std::optional<std::int64_t> value)
{
    types_.push_back(int8Oid);
    buffers_.push_back(value ? bigEndian(static_cast<std::uint64_t>(*value)) : std::string());
    null_.push_back(!value);
    lengths_.push_back(value ? 8 : 0);
    formats_.push_back(1);
    return *this;
}

PgParams& PgParams::real(double value)
{
    types_.push_back(float8Oid);
    buffers_.push_back(bigEndian(std::bit_cast<std::uint64_t>(value)));
    null_.push_back(false);
    lengths_.push_back(8);
    formats_.push_back(1);
    return *this;
}

PgParams& PgParams::bytes(std::string_view value)
{
    types_.push_back(byteaOid);
    buffers_.emplace_back(value);
    null_.push_back(false);
    lengths_.push_back(static_cast<int>(value.size()));
    formats_.push_back(1);
    return *this;
}

std::vector<const char*> PgParams::values() const
{
    std::vector<const char*> values;
    values.reserve(buffers_.size());
    for (std::size_t i = 0; i < buffers_.size(); ++i)
        values.push_back(null_[i] ? nullptr : buffers_[i].data());
    return values;
}

bool PgRow::null(int column) const
{
    return PQgetisnull(result_, row_, column) != 0;
}

std::int64_t PgRow::integer(int column) const
{
    if (null(column)) return 0;
    return static_cast<std::int64_t>(
        fromBigEndian(PQgetvalue(result_, row_, column), PQgetlength(result_, row_, column)));
}

double PgRow::real(int column) const
{
    if (null(column) || PQgetlength(result_, row_, column) != 8) return 0;
    return std::bit_cast<double>(fromBigEndian(PQgetvalue(result_, row_, column), 8));
}

std::string PgRow::bytes(int column) const
{
    if (null(column)) return {};
    return {PQgetvalue(result_, row_, column), static_cast<std::size_t>(PQgetlength(result_, row_, column))};
}

PgConnection::~PgConnection()
{
    if (conn_ != nullptr) PQfinish(conn_);
}

bool PgConnection::connect(const std::string& url, std::string& error)
{
    // The URL may set any of these itself; libpq takes the later value.
    // A server that does not answer is given up on in seconds, so that a
    // writer reports it rather than hangs.
    const char* const keys[] = {"connect_timeout", "tcp_user_timeout", "application_name", "dbname", nullptr};
    const char* const values[] = {"5", "10000", "tarvo-cli", url.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (conn_ == nullptr) {
        error = "out of memory";
        return false;
    }
    PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
    if (PQstatus(conn_) != CONNECTION_OK) {
        error = lastError();
        return false;
    }
    return true;
}

bool PgConnection::connected() const
{
    return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK;
}

bool PgConnection::reconnect(std::string& error)
{
    PQreset(conn_);
    if (PQstatus(conn_) == CONNECTION_OK) return true;
    error = lastError();
    return false;
}

bool PgConnection::command(std::string_view sql, std::string& error)
{
    return changed(PQexec(conn_, std::string(sql).c_str()), error, {}).has_value();
}

std::optional<std::uint64_t> PgConnection::run(const std::string& sql, const PgParams& params,
                                               std::string& error,
                                               const std::function<void(const PgRow&)>& row)
{
    const std::vector<const char*> values = params.values();
    return changed(PQexecParams(conn_, sql.c_str(), params.count(), params.types(), values.data(),
                                params.lengths(), params.formats(), 1),
                   error, row);
}

bool PgConnection::prepare(const std::string& name, const std::string& sql, const PgParams& shape,
                           std::string& error)
{
    return changed(PQprepare(conn_, name.c_str(), sql.c_str(), shape.count(), shape.types()), error, {})
        .has_value();
}

std::optional<std::uint64_t> PgConnection::runPrepared(const std::string& name, const PgParams& params,
                                                       std::string& error)
{
    const std::vector<const char*> values = params.values();
    return changed(PQexecPrepared(conn_, name.c_str(), params.count(), values.data(), params.lengths(),
                                  params.formats(), 1),
                   error, {});
}

bool PgConnection::forEachRow(const std::string& sql, const PgParams& params,
                              const std::function<void(const PgRow&)>& row, std::string& error)
{
    const std::vector<const char*> values = params.values();
    if (PQsendQueryParams(conn_, sql.c_str(), params.count(), params.types(), values.data(), params.lengths(),
                          params.formats(), 1) == 0) {
        error = lastError();
        return false;
    }
    PQsetSingleRowMode(conn_);
    bool ok = true;
    // Every result is taken, even after a failure, so the connection is
    // ready for the next statement.
    while (PGresult* raw = PQgetResult(conn_)) {
        const Result result(raw, &PQclear);
        const ExecStatusType status = PQresultStatus(raw);
        if (status == PGRES_SINGLE_TUPLE) {
            if (ok) row(PgRow(raw, 0));
        } else if (status != PGRES_TUPLES_OK && ok) {
            error = oneLine(PQresultErrorMessage(raw));
            ok = false;
        }
    }
    return ok;
}

std::string PgConnection::lastError() const
{
    return oneLine(conn_ != nullptr ? PQerrorMessage(conn_) : nullptr);
}

} // namespace tarvo::store
