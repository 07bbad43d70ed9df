#include "journal/sent_json.h"

#include "utc/iso_time.h"
#include "json/writer.h"

namespace tarvo::journal {

void appendSentJson(std::string& out, const SentRecord& sent, record::TimeMs time)
{
    std::string json;
    json::Writer w(json);
    const auto string = [&w](const char* name, const std::string& value) {
        w.key(name);
        w.string(value);
    };
    w.beginObject();
    string("time", record::formatIsoTime(time));
    string("sent", sent.what);
    w.key("id");
    w.count(sent.id);
    if (!sent.to.empty()) string("to", sent.to);
    if (!sent.text.empty()) string("text", sent.text);
    w.key("ack");
    w.boolean(sent.ack);
    string("command", sent.command);
    string("outcome", sent.outcome);
    if (!sent.answer.empty()) string("answer", sent.answer);
    w.endObject();
    std::string escaped;
    json::escapeTerminalControls(json, escaped);
    out += escaped;
}

} // namespace tarvo::journal
