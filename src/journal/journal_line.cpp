#include "journal/journal_line.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "fanet/text.h"
#include "journal/record_object.h"
#include "utc/iso_time.h"

namespace tarvo::journal {

std::optional<JournalEntry> readJournalLine(std::string_view json, std::string& error)
{
    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    if (document.HasParseError()) {
        error = std::string("not JSON: ") + rapidjson::GetParseError_En(document.GetParseError()) +
                " at offset " + std::to_string(document.GetErrorOffset());
        return std::nullopt;
    }
    if (!document.IsObject()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    // Const iterators on both sides: one operator==, no reversed candidate.
    const rapidjson::Value& object = document;
    if (object.HasMember("sent")) return JournalEntry{{}, std::nullopt, true};
    JournalEntry entry;
    if (!readLineAndTime(object, entry.line, entry.time, error)) return std::nullopt;
    return entry;
}

bool readLineAndTime(const rapidjson::Value& object, std::string& line, std::optional<record::TimeMs>& time,
                     std::string& error)
{
    const auto text = object.FindMember("line");
    if (text == object.MemberEnd() || !text->value.IsString()) {
        error = "no string \"line\"";
        return false;
    }
    auto bytes = fanet::utf8ToWindows1252({text->value.GetString(), text->value.GetStringLength()});
    if (!bytes) {
        error = "\"line\" holds a character that is not Windows-1252";
        return false;
    }
    line = std::move(*bytes);
    time.reset();
    const auto stamp = object.FindMember("time");
    if (stamp != object.MemberEnd()) {
        if (!stamp->value.IsString() ||
            !(time = record::parseIsoTime({stamp->value.GetString(), stamp->value.GetStringLength()}))) {
            error = "\"time\" is not an ISO 8601 UTC time";
            return false;
        }
    }
    return true;
}

bool looksLikeJournal(std::string_view firstBytes)
{
    for (const char c : firstBytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == '{';
    }
    return false;
}

} // namespace tarvo::journal
