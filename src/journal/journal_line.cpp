#include "journal/journal_line.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "fanet/text.h"
#include "record/iso_time.h"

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
    const auto line = object.FindMember("line");
    if (line == object.MemberEnd() || !line->value.IsString()) {
        error = "no string \"line\"";
        return std::nullopt;
    }
    auto bytes = fanet::utf8ToWindows1252({line->value.GetString(), line->value.GetStringLength()});
    if (!bytes) {
        error = "\"line\" holds a character that is not Windows-1252";
        return std::nullopt;
    }
    JournalEntry entry{std::move(*bytes), std::nullopt};
    const auto time = object.FindMember("time");
    if (time != object.MemberEnd()) {
        if (!time->value.IsString() ||
            !(entry.time = record::parseIsoTime({time->value.GetString(), time->value.GetStringLength()}))) {
            error = "\"time\" is not an ISO 8601 UTC time";
            return std::nullopt;
        }
    }
    return entry;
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
