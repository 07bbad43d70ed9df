#include "mqtt/record_message.h"

#include <rapidjson/document.h>

#include "journal/record_object.h"
#include "receive/received_line_rule.h"
#include "json/text.h"

namespace tarvo::mqtt {

void appendRecordMessage(journal::RecordJsonWriter& writer, std::string& out, const record::Record& record,
                         std::string_view station, std::uint64_t run, std::uint64_t seq)
{
    writer.append(out, record);
    out.pop_back(); // the object's '}'
    out.append(",\"station\":");
    json::appendString(out, station);
    out.append(",\"run\":");
    out.append(std::to_string(run)).append(",\"seq\":").append(std::to_string(seq)).append("}");
}

std::optional<RecordMessage> readRecordMessage(std::string_view json, std::string& error)
{
    if (json.size() > maxRecordMessage) {
        error = "a message of " + std::to_string(json.size()) + " bytes, more than any record";
        return std::nullopt;
    }
    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    if (document.HasParseError() || !document.IsObject()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    const rapidjson::Value& object = document;
    RecordMessage message;
    if (!journal::readLineAndTime(object, message.line, message.time, error)) return std::nullopt;
    // What the merge writes must be a line a receiver could have sent, so
    // that its journal is read back as any other.
    if (const char* why = receive::whyNotReceivedLine(message.line)) {
        error = why;
        return std::nullopt;
    }
    const auto run = object.FindMember("run");
    const auto seq = object.FindMember("seq");
    if (run != object.MemberEnd() && seq != object.MemberEnd() && run->value.IsUint64() &&
        seq->value.IsUint64()) {
        message.run = run->value.GetUint64();
        message.seq = seq->value.GetUint64();
    }
    return message;
}

} // namespace tarvo::mqtt
