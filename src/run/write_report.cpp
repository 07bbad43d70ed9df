#include "run/write_report.h"

#include <cstring>
#include <iostream>

namespace tarvo::run {

namespace {

std::string lines(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " line" : " lines");
}

} // namespace

receive::WriteBacklog::Reporter writeReporter(const std::string& what, const std::string& path)
{
    return writeReporter(what, [path] { return path; });
}

receive::WriteBacklog::Reporter writeReporter(const std::string& what, std::function<std::string()> pathNow)
{
    return [what, pathNow = std::move(pathNow)](const receive::WriteTrouble& trouble) {
        const std::string path = pathNow();
        switch (trouble.kind) {
        case receive::WriteTrouble::Kind::Failing:
            std::cerr << "tarvo-cli: cannot write " << what << " '" << path
                      << "': " << std::strerror(trouble.error)
                      << "; its lines are kept and written as soon as it can be written" << std::endl;
            break;
        case receive::WriteTrouble::Kind::Dropping:
            std::cerr << "tarvo-cli: " << what << " '" << path << "': more than "
                      << receive::WriteBacklog::defaultMaxBytes / 1024
                      << " KiB of lines wait to be written; the oldest are "
                      << "being dropped" << std::endl;
            break;
        case receive::WriteTrouble::Kind::Recovered:
            std::cerr << "tarvo-cli: " << what << " '" << path << "' written again: " << lines(trouble.late)
                      << " written late";
            if (trouble.dropped > 0) std::cerr << ", " << lines(trouble.dropped) << " lost";
            std::cerr << std::endl;
            break;
        }
    };
}

bool reportUnwritten(const receive::WriteBacklog& backlog, const std::string& what, const std::string& path)
{
    const std::uint64_t missing = backlog.keptRecords() + backlog.droppedRecords();
    if (missing == 0) return true;
    std::cerr << "tarvo-cli: " << what << " '" << path << "': " << lines(missing)
              << " could not be written\n";
    return false;
}

} // namespace tarvo::run
