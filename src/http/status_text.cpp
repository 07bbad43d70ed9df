#include "http/status_text.h"

#include <rapidjson/document.h>

#include <string_view>

#include "utc/iso_time.h"

namespace tarvo::http {

namespace {

using Value = rapidjson::Value;

// The user's names (paths) may hold anything: nothing reaches the terminal
// that could steer it.
std::string printable(std::string_view text)
{
    std::string out;
    for (const char c : text)
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return out;
}

std::string text(const Value& object, const char* name)
{
    if (!object.IsObject()) return {};
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) return {};
    return printable({it->value.GetString(), it->value.GetStringLength()});
}

std::optional<std::uint64_t> number(const Value& object, const char* name)
{
    if (!object.IsObject()) return std::nullopt;
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsNumber()) return std::nullopt;
    if (it->value.IsUint64()) return it->value.GetUint64();
    if (it->value.IsInt64() && it->value.GetInt64() >= 0)
        return static_cast<std::uint64_t>(it->value.GetInt64());
    return std::nullopt;
}

std::string count(const Value& object, const char* name)
{
    const auto value = number(object, name);
    return value ? std::to_string(*value) : std::string("?");
}

const Value& member(const Value& object, const char* name)
{
    static const Value none;
    if (!object.IsObject()) return none;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? none : it->value;
}

std::string duration(std::uint64_t seconds)
{
    if (seconds < 60) return std::to_string(seconds) + " s";
    if (seconds < 3600) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    if (seconds < 86400)
        return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
    return std::to_string(seconds / 86400) + " d " + std::to_string(seconds / 3600 % 24) + " h";
}

// "a 3, b 4", or `empty` for an object without members.
std::string counts(const Value& object, const char* empty)
{
    std::string out;
    if (object.IsObject())
        for (const auto& entry : object.GetObject()) {
            if (!out.empty()) out += ", ";
            out += printable({entry.name.GetString(), entry.name.GetStringLength()}) + " " +
                   (entry.value.IsUint64() ? std::to_string(entry.value.GetUint64()) : std::string("?"));
        }
    return out.empty() ? empty : out;
}

std::string line(const char* label, const std::string& value)
{
    std::string out = label;
    out.resize(11, ' ');
    return out + value + "\n";
}

} // namespace

std::optional<std::string> statusText(const std::string& json, record::TimeMs nowMs, record::TimeMs staleMs)
{
    rapidjson::Document status;
    if (status.Parse(json.c_str(), json.size()).HasParseError() || !status.IsObject() ||
        !member(status, "input").IsObject() || !member(status, "now").IsInt64())
        return std::nullopt;
    std::string out;
    const record::TimeMs written = member(status, "now").GetInt64();
    const record::TimeMs age = nowMs > written ? nowMs - written : 0;
    if (age > staleMs)
        out += "warning: this status is " + duration(static_cast<std::uint64_t>(age / 1000)) +
               " old: the station has stopped, or is hung\n";
    std::string started = "?";
    if (member(status, "started").IsInt64())
        started = record::formatIsoTime(member(status, "started").GetInt64());
    out += line("station", "tarvo-cli " + text(status, "version") + ", started " + started + ", up " +
                               duration(number(status, "uptime_s").value_or(0)) + ", as of " +
                               duration(static_cast<std::uint64_t>(age / 1000)) + " ago");

    const Value& input = member(status, "input");
    out += line("receiver", text(input, "name") + ": " + text(input, "state") + "; gone " +
                                count(input, "lost") + " times, opened again after silence " +
                                count(input, "silence_reopens") + " times");
    const Value& last = member(status, "last_line");
    out +=
        line("last line", last.IsInt64() ? record::formatIsoTime(last.GetInt64()) : std::string("none yet"));
    out += line("lines", count(status, "lines") + "; records: " + counts(member(status, "records"), "none"));
    out += line("errors", counts(member(status, "errors"), "none"));
    const Value& journal = member(status, "journal");
    if (journal.IsObject())
        out += line("journal", text(journal, "file") + ", " + count(journal, "bytes") + " bytes");
    else
        out += line("journal", "none");
    out += line("free disk",
                number(status, "free_disk_bytes") ? count(status, "free_disk_bytes") + " bytes" : "?");
    const Value& ogn = member(status, "ogn");
    if (ogn.IsObject())
        out += line("OGN", text(ogn, "state") + "; " + count(ogn, "sent") + " packets sent, " +
                               count(ogn, "dropped") + " dropped, " + count(ogn, "connects") + " logins");
    const Value& map = member(status, "http");
    if (number(map, "connections").value_or(0) > 0)
        out += line("map", count(map, "connections") + " connections, " + count(map, "stream_clients") +
                               " browsers following now");
    return out;
}

} // namespace tarvo::http
