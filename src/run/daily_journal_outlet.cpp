#include <filesystem>

#include "health/station_status.h"
#include "journal/daily_journal.h"
#include "os/utf8_path.h"
#include "record/pipeline.h"
#include "run/outlets.h"
#include "run/write_report.h"

namespace tarvo::run {

namespace {

// --journal-dir DIR: the journal as one file per UTC day, older days
// removed after --keep-days.
class DailyJournalOutlet final : public Outlet {
  public:
    explicit DailyJournalOutlet(RunParts& parts)
        : folder_(parts.options.journalDir),
          journal_(parts.options.journalDir, parts.options.keepDays, parts.pipeline.clock())
    {
    }

    bool open(RunParts& parts, std::string& error)
    {
        if (!journal_.open(error)) return false;
        journal_.backlog().setReporter(writeReporter("journal", [this] { return journal_.currentPath(); }));
        parts.pipeline.add(journal_);
        return true;
    }

    void stop() override { journal_.flush(); }
    void report(health::StationStatus& out) const override
    {
        out.journal = journal_.currentPath();
        out.files["journal"] = {journal_.backlog().keptRecords(), journal_.backlog().droppedRecords()};
        std::error_code ec;
        const std::filesystem::path file = os::pathFromUtf8(out.journal, ec);
        const auto bytes = ec ? 0 : std::filesystem::file_size(file, ec);
        if (!ec) out.journalBytes = bytes;
    }
    void describe(StartLine& line) const override { line.journals.push_back("journal folder " + folder_); }
    bool complete() const override { return reportUnwritten(journal_.backlog(), "journal", folder_); }

  private:
    std::string folder_;
    journal::DailyJournal journal_;
};

} // namespace

std::unique_ptr<Outlet> makeDailyJournalOutlet(RunParts& parts, OutletError& error)
{
    auto outlet = std::make_unique<DailyJournalOutlet>(parts);
    if (!outlet->open(parts, error.text)) return nullptr;
    return outlet;
}

} // namespace tarvo::run
