#include "json/writer.h"

namespace tarvo::json {

void Writer::separate()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (first_.empty()) return;
    if (!first_.back()) out_ += ',';
    first_.back() = false;
}

void Writer::open(char bracket)
{
    separate();
    out_ += bracket;
    first_.push_back(true);
}

void Writer::close(char bracket)
{
    out_ += bracket;
    if (!first_.empty()) first_.pop_back();
}

void Writer::key(std::string_view name)
{
    separate();
    appendString(out_, name);
    out_ += ':';
    afterKey_ = true;
}

void Writer::string(std::string_view utf8)
{
    separate();
    appendString(out_, utf8);
}

void Writer::number(double value)
{
    separate();
    appendNumber(out_, value);
}

void Writer::integer(std::int64_t value)
{
    separate();
    out_ += std::to_string(value);
}

void Writer::count(std::uint64_t value)
{
    separate();
    out_ += std::to_string(value);
}

void Writer::boolean(bool value)
{
    separate();
    out_ += value ? "true" : "false";
}

void Writer::null()
{
    separate();
    out_ += "null";
}

void Writer::raw(std::string_view json)
{
    separate();
    out_ += json;
}

} // namespace tarvo::json
