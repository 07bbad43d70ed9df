#include "journal/sent_json.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "journal/record_json.h"
#include "utc/iso_time.h"

namespace tarvo::journal {

void appendSentJson(std::string& out, const SentRecord& sent, record::TimeMs time)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    const auto string = [&writer](const char* name, const std::string& value) {
        writer.Key(name);
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    };
    writer.StartObject();
    string("time", record::formatIsoTime(time));
    string("sent", sent.what);
    writer.Key("id");
    writer.Uint64(sent.id);
    if (!sent.to.empty()) string("to", sent.to);
    if (!sent.text.empty()) string("text", sent.text);
    writer.Key("ack");
    writer.Bool(sent.ack);
    string("command", sent.command);
    string("outcome", sent.outcome);
    if (!sent.answer.empty()) string("answer", sent.answer);
    writer.EndObject();
    std::string escaped;
    escapeTerminalControls({buffer.GetString(), buffer.GetSize()}, escaped);
    out += escaped;
}

} // namespace tarvo::journal
