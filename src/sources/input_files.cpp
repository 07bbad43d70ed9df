#include "sources/input_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "os/utf8_path.h"
#include "utc/iso_time.h"

namespace tarvo::sources {

namespace fs = std::filesystem;

namespace {

std::string reason(int error)
{
    return std::strerror(error);
}

// Midnight UTC of the day a file is named after ("2026-12-13.jsonl").
std::optional<record::TimeMs> dayOfName(const std::string& utf8Path)
{
    std::error_code code;
    const fs::path path = os::pathFromUtf8(utf8Path, code);
    if (code) return std::nullopt;
    const std::string stem = os::utf8FromPath(path.stem());
    if (stem.size() != 10) return std::nullopt;
    return record::parseIsoTime(stem + "T00:00:00Z");
}

// The time of a journal's first record that has one, looked for in its
// first block only: a journal without times (decoded from a log) is not
// read twice.
std::optional<record::TimeMs> firstTime(BlockReader& reader, const std::string& name)
{
    BadLines silent([](const std::string&) {}); // they are reported when the journal is read
    JournalLines lines(name, silent);
    std::optional<record::TimeMs> time;
    const JournalLines::Take take = [&time](const journal::JournalEntry& entry) {
        if (!time) time = entry.time;
    };
    std::string_view block = reader.peek();
    while (!block.empty() && !time) {
        const std::size_t end = block.find('\n');
        const std::size_t length = end == std::string_view::npos ? block.size() : end + 1;
        lines.take(block.substr(0, length), take);
        block.remove_prefix(length);
    }
    return time;
}

// A folder's journals and logs; a day's log is left out when its journal is
// there.
bool listFolder(const fs::path& folder, bool withLogs, std::vector<std::string>& files, std::string& error)
{
    std::error_code code;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        const fs::path& path = it->path();
        const std::string extension = os::utf8FromPath(path.extension());
        if ((extension == ".jsonl" || (withLogs && extension == ".log")) && it->is_regular_file(code))
            found.push_back(path);
    }
    if (code) {
        error = "cannot read folder '" + os::utf8FromPath(folder) + "': " + code.message();
        return false;
    }
    std::set<fs::path> journalStems;
    for (const fs::path& path : found)
        if (path.extension() == ".jsonl") journalStems.insert(path.stem());
    std::size_t kept = 0;
    for (fs::path& path : found) {
        if (path.extension() == ".log" && journalStems.contains(path.stem())) continue;
        files.push_back(os::utf8FromPath(path));
        ++kept;
    }
    if (kept == 0) {
        error = '\'' + os::utf8FromPath(folder);
        error += withLogs ? "' holds no journal (*.jsonl) or log (*.log)" : "' holds no journal (*.jsonl)";
        return false;
    }
    return true;
}

} // namespace

InputSequence::~InputSequence()
{
    closeCurrent();
}

bool InputSequence::open(const std::vector<std::string>& arguments, bool raw, std::string& error,
                         Folders folders)
{
    raw_ = raw;
    inputs_.clear();
    if (std::find(arguments.begin(), arguments.end(), "-") != arguments.end()) {
        if (arguments.size() != 1) {
            error = "standard input (-) cannot be read together with other inputs";
            return false;
        }
        stdinReader_ = std::make_unique<BlockReader>(stdin);
        Input input{"-", "standard input", InputReader::kindOf(stdinReader_->peek(), raw), std::nullopt};
        if (stdinReader_->failed()) {
            error = "cannot read standard input: " + reason(stdinReader_->error());
            return false;
        }
        inputs_.push_back(std::move(input));
        return true;
    }

    // As UTF-8: a name that is no path (not UTF-8 on Windows) fails when opened.
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        std::error_code code;
        const fs::path path = os::pathFromUtf8(argument, code);
        if (!code && fs::is_directory(path, code)) {
            if (!listFolder(path, folders == Folders::JournalsAndLogs, files, error)) return false;
        } else {
            files.push_back(argument);
        }
    }
    for (const std::string& path : files) {
        Input input{path, path, std::nullopt, std::nullopt};
        std::FILE* file = os::openFile(input.path, "rb");
        if (file == nullptr) {
            error = "cannot open '" + input.path + "': " + reason(errno);
            return false;
        }
        BlockReader reader(file);
        input.kind = InputReader::kindOf(reader.peek(), raw);
        if (input.kind == InputKind::Journal) input.time = firstTime(reader, input.name);
        const bool failed = reader.failed();
        const int readError = reader.error();
        std::fclose(file);
        if (failed) {
            error = "cannot read '" + input.path + "': " + reason(readError);
            return false;
        }
        if (!input.time) input.time = dayOfName(path);
        inputs_.push_back(std::move(input));
    }
    std::stable_sort(inputs_.begin(), inputs_.end(), [](const Input& a, const Input& b) {
        if (a.time.has_value() != b.time.has_value()) return a.time.has_value();
        if (a.time && *a.time != *b.time) return *a.time < *b.time;
        return a.path < b.path;
    });
    return true;
}

bool InputSequence::openNext(BadLines& bad)
{
    if (next_ == inputs_.size()) return false;
    const Input& input = inputs_[next_++];
    if (input.path == "-") {
        current_ = stdinReader_.get();
    } else {
        file_ = os::openFile(input.path, "rb");
        if (file_ == nullptr) {
            error_ = "cannot open '" + input.path + "': " + reason(errno);
            return false;
        }
        reader_ = std::make_unique<BlockReader>(file_);
        current_ = reader_.get();
    }
    input_ = std::make_unique<InputReader>(input.name, raw_, bad);
    return true;
}

bool InputSequence::readBlock(InputSink& sink, BadLines& bad)
{
    if (failed()) return false;
    for (;;) {
        if (current_ == nullptr) {
            if (!openNext(bad)) return false;
            sink.inputBegins();
        }
        const std::string_view block = current_->take();
        if (!block.empty()) {
            input_->take(block, sink);
            return true;
        }
        if (current_->failed()) {
            error_ = "cannot read '" + input_->name() + "': " + reason(current_->error());
            input_->finish(sink);
            closeCurrent();
            return false;
        }
        input_->finish(sink);
        closeCurrent();
    }
}

void InputSequence::giveUp()
{
    if (current_ == nullptr) return;
    input_->leave();
    closeCurrent();
}

void InputSequence::closeCurrent()
{
    current_ = nullptr;
    reader_.reset();
    input_.reset();
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

} // namespace tarvo::sources
