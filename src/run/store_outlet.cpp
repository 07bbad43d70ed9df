#include "health/station_status.h"
#include "record/pipeline.h"
#include "run/outlets.h"
#include "run/report_error.h"
#include "store/live_writer.h"
#include "store/location.h"

namespace tarvo::run {

namespace {

// Records waiting for the store at the most: minutes of a busy site's
// traffic, while a lock or a full disk lasts; past that the journal has them.
constexpr std::size_t storeQueueLimit = 200000;

// --store FILE|URL: every record into the history store, one transaction per
// tick on the writer's own thread; its trouble said on standard error as it
// begins and ends. A URL is shown without its password.
class StoreOutlet final : public Outlet {
  public:
    StoreOutlet(RunParts& parts, std::unique_ptr<store::Store> store)
        : file_(store::shownLocation(parts.options.storePath)),
          writer_(std::move(store), storeQueueLimit, parts.options.storeKeepDays,
                  [file = file_](const std::string& text) { reportError("store " + file + ": " + text); })
    {
        parts.pipeline.add(writer_);
    }

    void stop() override { writer_.stop(); }
    void report(health::StationStatus& out) const override
    {
        const store::LiveWriterCounts counts = writer_.counts();
        out.store =
            health::StationStatus::Store{file_,          counts.rows,    counts.duplicates, counts.batches,
                                         counts.waiting, counts.dropped, counts.failures,   counts.lastError};
    }
    void describe(StartLine& line) const override { line.store = "store " + file_; }
    bool complete() const override
    {
        const store::LiveWriterCounts counts = writer_.counts();
        if (counts.waiting == 0 && counts.dropped == 0) return true;
        // The journal has every line: `store import` fills the gap.
        reportError("store " + file_ + ": " + std::to_string(counts.waiting + counts.dropped) +
                    " records not stored" + (counts.lastError.empty() ? "" : " (" + counts.lastError + ")"));
        return false;
    }

  private:
    std::string file_;
    store::LiveWriter writer_;
};

} // namespace

std::unique_ptr<Outlet> makeStoreOutlet(RunParts& parts, OutletError& error)
{
    store::StoreOptions options;
    options.maxSize_bytes = std::uint64_t(parts.options.storeMaxMb) * 1024 * 1024;
    auto store = store::Store::open(parts.options.storePath, error.text, options);
    if (!store) return nullptr;
    return std::make_unique<StoreOutlet>(parts, std::move(store));
}

} // namespace tarvo::run
