#include "store/backend.h"
#include "store/location.h"

namespace tarvo::store {

// A build without libpq (the Raspberry Pi packages: Debian's libpq-dev cannot
// be installed beside the PC's for another architecture).
std::unique_ptr<Backend> openPostgresBackend(const std::string& url, std::string& error, const StoreOptions&)
{
    error =
        shownLocation(url) + ": this build of tarvo-cli has no PostgreSQL; a club server runs the PC build";
    return nullptr;
}

} // namespace tarvo::store
