#include "daily/daily_files.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "os/utf8_path.h"

namespace tarvo::record {

namespace {

constexpr TimeMs msPerDay = 86'400'000;

} // namespace

std::int64_t utcDayNumber(TimeMs time)
{
    // Floor division: a time before 1970 is in the day before, not after.
    return time >= 0 ? time / msPerDay : -((-time + msPerDay - 1) / msPerDay);
}

std::string utcDayName(std::int64_t day)
{
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::optional<std::int64_t> parseUtcDayName(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int digits[8];
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 4 || i == 7) continue;
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        digits[n++] = text[i] - '0';
    }
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const unsigned month = static_cast<unsigned>(digits[4] * 10 + digits[5]);
    const unsigned dayOfMonth = static_cast<unsigned>(digits[6] * 10 + digits[7]);
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                                           std::chrono::day{dayOfMonth}};
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days{date}.time_since_epoch().count();
}

DailyFiles::DailyFiles(std::string folder, std::string extension, int keepDays)
    : folder_(std::move(folder)), extension_(std::move(extension)), keepDays_(keepDays)
{
}

bool DailyFiles::prepare(std::string& error) const
{
    std::error_code ec;
    const std::filesystem::path folder = os::pathFromUtf8(folder_, ec);
    if (!ec) std::filesystem::create_directories(folder, ec);
    if (!ec && std::filesystem::is_directory(folder, ec)) return true;
    error = "cannot make folder '" + folder_ + "': " + (ec ? ec.message() : std::string("not a folder"));
    return false;
}

const std::string& DailyFiles::pathFor(TimeMs time)
{
    const std::int64_t day = utcDayNumber(time);
    if (day_ != day) {
        day_ = day;
        std::error_code ec;
        const std::filesystem::path folder = os::pathFromUtf8(folder_, ec);
        const std::string name = utcDayName(day) + extension_;
        // A folder that is no name (prepare() said so) is joined as text, to fail when opened.
        path_ = ec ? folder_ + '/' + name : os::utf8FromPath(folder / name);
        removeOld(day);
    }
    return path_;
}

int DailyFiles::removeOld(std::int64_t today) const
{
    if (keepDays_ <= 0) return 0;
    // Today's and yesterday's stay whatever keepDays says.
    const std::int64_t firstKept = today - (keepDays_ < 2 ? 1 : keepDays_ - 1);
    std::error_code ec;
    std::vector<std::filesystem::path> old;
    const std::filesystem::path folder = os::pathFromUtf8(folder_, ec);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        // Other files' names may be anything: compared as UTF-8.
        if (os::utf8FromPath(path.extension()) != extension_) continue;
        const std::optional<std::int64_t> day = parseUtcDayName(os::utf8FromPath(path.stem()));
        if (day && *day < firstKept && it->is_regular_file(ec)) old.push_back(path);
    }
    int removed = 0;
    for (const auto& path : old)
        if (std::filesystem::remove(path, ec)) ++removed;
    return removed;
}

void DailyLog::append(const receive::ReceivedLine& line, TimeMs time)
{
    log_.setPath(files_.pathFor(time));
    log_.appendLine(line);
}

} // namespace tarvo::record
