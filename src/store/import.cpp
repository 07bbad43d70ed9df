#include "store/import.h"

#include "sources/input_files.h"

namespace tarvo::store {

namespace {

class Importer final : public sources::InputSink {
  public:
    Importer(Store& store, const std::string& station, std::size_t batchSize, ImportReport& report)
        : store_(store), station_(station), batchSize_(batchSize), report_(report)
    {
        batch_.reserve(batchSize);
    }

    void receivedBytes(std::string_view) override {}

    void journalEntry(const journal::JournalEntry& entry) override
    {
        if (entry.sent || !report_.error.empty()) return;
        ++report_.records;
        if (!entry.time) {
            ++report_.untimed;
            return;
        }
        batch_.push_back({*entry.time, station_, entry.line});
        if (batch_.size() >= batchSize_) flush();
    }

    bool flush()
    {
        if (batch_.empty() || !report_.error.empty()) return report_.error.empty();
        const WriteResult written = store_.write(batch_);
        batch_.clear();
        if (!written.ok) {
            report_.error = "the store: " + written.error;
            return false;
        }
        report_.stored += written.stored;
        report_.duplicates += written.duplicates;
        return true;
    }

  private:
    Store& store_;
    const std::string& station_;
    std::size_t batchSize_;
    ImportReport& report_;
    std::vector<ReceivedLine> batch_;
};

} // namespace

ImportReport importJournals(Store& store, const std::vector<std::string>& paths, const std::string& station,
                            sources::BadLines& bad, std::size_t batchSize)
{
    ImportReport report;
    sources::InputSequence inputs;
    if (!inputs.open(paths, false, report.error, sources::InputSequence::Folders::JournalsOnly))
        return report;
    for (const sources::Input& input : inputs.inputs())
        if (input.kind && *input.kind != sources::InputKind::Journal)
            report.notJournals.push_back(input.name);

    Importer importer(store, station, batchSize, report);
    while (report.error.empty() && inputs.readBlock(importer, bad)) {
    }
    // What was read before an input failed is stored all the same.
    if (report.error.empty() && importer.flush() && inputs.failed()) report.error = inputs.error();
    if (!report.error.empty()) inputs.giveUp();
    return report;
}

} // namespace tarvo::store
