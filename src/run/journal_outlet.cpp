#include <filesystem>

#include "health/station_status.h"
#include "journal/json_lines_output.h"
#include "os/utf8_path.h"
#include "record/pipeline.h"
#include "run/outlets.h"
#include "run/write_report.h"

namespace tarvo::run {

namespace {

// --journal FILE: every record appended as a JSON line, each line written
// at once; what cannot be written is kept and tried again.
class JournalOutlet final : public Outlet {
  public:
    explicit JournalOutlet(std::string path) : path_(std::move(path)) {}

    bool open(RunParts& parts, std::string& error)
    {
        file_ = journal::openJournal(path_, error);
        if (!file_) return false;
        output_ = std::make_unique<journal::JsonLinesOutput>(file_.get(),
                                                             journal::JsonLinesOutput::Flush::EveryLine);
        output_->setPath(path_);
        output_->backlog().setReporter(writeReporter("journal", path_));
        parts.pipeline.add(*output_);
        parts.journal = output_.get();
        return true;
    }

    void stop() override { output_->flush(); }
    void report(health::StationStatus& out) const override
    {
        out.journal = path_;
        out.files["journal"] = {output_->backlog().keptRecords(), output_->backlog().droppedRecords()};
        std::error_code ec;
        const std::filesystem::path file = os::pathFromUtf8(path_, ec);
        const auto bytes = ec ? 0 : std::filesystem::file_size(file, ec);
        if (!ec) out.journalBytes = bytes;
    }
    void describe(StartLine& line) const override { line.journals.push_back("journal " + path_); }
    bool complete() const override { return reportUnwritten(output_->backlog(), "journal", path_); }

  private:
    std::string path_;
    journal::FilePtr file_; // before output_, which writes to it
    std::unique_ptr<journal::JsonLinesOutput> output_;
};

} // namespace

std::unique_ptr<Outlet> makeJournalOutlet(RunParts& parts, OutletError& error)
{
    auto outlet = std::make_unique<JournalOutlet>(parts.options.journalPath);
    if (!outlet->open(parts, error.text)) return nullptr;
    return outlet;
}

} // namespace tarvo::run
