#include "store/store.h"

#include "store/backend.h"
#include "store/location.h"
#include "store/schema.h"

namespace tarvo::store {

const int Store::schemaVersion = latestSchemaVersion;

std::int64_t addressKey(fanet::Address address)
{
    return (std::int64_t{address.manufacturer} << 16) | address.device;
}

fanet::Address addressOfKey(std::int64_t key)
{
    return {static_cast<std::uint8_t>((key >> 16) & 0xFF), static_cast<std::uint16_t>(key & 0xFFFF)};
}

struct Store::Impl {
    std::unique_ptr<Backend> backend;
};

Store::Store(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Store::~Store() = default;

std::unique_ptr<Store> Store::open(const std::string& path, std::string& error, StoreOptions options)
{
    auto impl = std::make_unique<Impl>();
    impl->backend = isPostgresLocation(path) ? openPostgresBackend(path, error, options)
                                             : openSqliteBackend(path, error, options);
    if (!impl->backend) return nullptr;
    return std::unique_ptr<Store>(new Store(std::move(impl)));
}

WriteResult Store::write(std::span<const ReceivedLine> batch)
{
    return impl_->backend->write(batch);
}

std::optional<std::uint64_t> Store::prune(record::TimeMs before, std::string& error)
{
    return impl_->backend->prune(before, error);
}

std::optional<std::uint64_t> Store::keepDays(record::TimeMs now, int days, std::string& error)
{
    return prune(now - record::TimeMs{days} * 86'400'000, error);
}

bool Store::forEachPosition(const PositionQuery& query,
                            const std::function<void(const StoredPosition&)>& take, std::string& error)
{
    return impl_->backend->forEachPosition(query, take, error);
}

std::map<fanet::Address, std::string> Store::names(std::string& error)
{
    return impl_->backend->names(error);
}

std::optional<std::uint64_t> Store::recordCount(std::string& error)
{
    return impl_->backend->recordCount(error);
}

} // namespace tarvo::store
