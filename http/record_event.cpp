#include "http/record_event.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "fanet/text.h"
#include "live/iso_time.h"

namespace tarvo::http {

// PLACEHOLDER until journal/record_json.h (appendRecordJson) lands: only the
// time, the line and the sender, so that the page has something to show.
// Swap for appendRecordJson then; the page shows whatever fields it gets.
std::string recordJson(const live::Record& record)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    if (record.time) {
        const std::string time = live::formatIsoTime(*record.time);
        w.Key("time");
        w.String(time.data(), static_cast<rapidjson::SizeType>(time.size()));
    }
    const std::string line = fanet::windows1252ToUtf8(std::string(record.line));
    w.Key("line");
    w.String(line.data(), static_cast<rapidjson::SizeType>(line.size()));
    if (const auto* frame = std::get_if<fanet::Frame>(&record.decoded)) {
        const std::string src = fanet::formatAddress(frame->src);
        w.Key("src");
        w.String(src.data(), static_cast<rapidjson::SizeType>(src.size()));
        w.Key("type");
        w.Uint(frame->type);
    }
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

std::string recordEvent(const std::string& json)
{
    // JSON written on one line holds no CR or LF, which would end the
    // event's data field.
    return "event: record\ndata: " + json + "\n\n";
}

} // namespace tarvo::http
