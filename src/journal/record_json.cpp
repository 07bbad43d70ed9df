#include "journal/record_json.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/internal/itoa.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "fanet/text.h"
#include "journal/record_fields.h"
#include "utc/iso_time.h"
#include "json/text.h"

namespace tarvo::journal {

namespace {

// RapidJSON's writer into its own string buffer, for the objects and arrays,
// with additions for what needs no escaping (keys, names from fixed tables,
// hex digits, times, numbers): written straight into the buffer, a member
// in one piece. Radio text is escaped by json/ (as by every writer) unless
// a scan has shown there is nothing to escape. The journal's hot path, kept
// on its own buffer (bench/).
class Writer final : public rapidjson::Writer<rapidjson::StringBuffer> {
  public:
    // A member's name: the comma before it, if any, and the name in one
    // copy. The value's own Prefix() then writes the colon.
    void plainKey(std::string_view name)
    {
        Level* level = level_stack_.template Top<Level>();
        const std::size_t comma = level->valueCount > 0 ? 1 : 0;
        ++level->valueCount;
        char* out = os_->Push(name.size() + 2 + comma);
        out[0] = ',';
        out[comma] = '"';
        std::memcpy(out + comma + 1, name.data(), name.size());
        out[comma + name.size() + 1] = '"';
    }
    // A member with a value that needs no escaping: `"name":` after the
    // comma, if any, then room for the value, which the caller writes and
    // ends with endValue(). Counted as a name and a value, as Key() and a
    // value would be, so the writer's own calls can follow.
    char* member(std::string_view name, std::size_t valueRoom)
    {
        Level* level = level_stack_.template Top<Level>();
        const std::size_t comma = level->valueCount > 0 ? 1 : 0;
        level->valueCount += 2;
        char* out = os_->Push(comma + name.size() + 3 + valueRoom);
        out[0] = ',';
        out[comma] = '"';
        std::memcpy(out + comma + 1, name.data(), name.size());
        out[comma + name.size() + 1] = '"';
        out[comma + name.size() + 2] = ':';
        return out + comma + name.size() + 3;
    }
    // Gives back the room member() asked for that the value did not use.
    void endValue(std::size_t unused) { os_->Pop(unused); }

    void plainString(std::string_view text)
    {
        Prefix(rapidjson::kStringType);
        char* out = os_->Push(text.size() + 2);
        out[0] = '"';
        std::memcpy(out + 1, text.data(), text.size());
        out[text.size() + 1] = '"';
    }
    // A string value already written as JSON, quotes included.
    void rawString(const char* json, std::size_t length)
    {
        Prefix(rapidjson::kStringType);
        std::memcpy(os_->Push(length), json, length);
    }
};

// True when radio text holds a byte that becomes DEL or a C1 control
// (U+0080..U+009F): the five codes Windows-1252 leaves undefined.
bool hasTerminalControls(std::string_view bytes)
{
    bool found = false;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        found |= b == 0x7F || fanet::isUndefinedIn1252(b);
    }
    return found;
}

template <typename... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 14).
template <typename... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

struct RecordJsonWriter::Impl {
    rapidjson::StringBuffer buffer;
    Writer writer;
    std::string utf8;    // radio text converted to UTF-8
    std::string escaped; // a record whose radio text held terminal controls
    std::string quoted;  // a string that needs escapes, written as JSON
    bool hasControls = false;

    Impl() { buffer.Reserve(1024); }

    // A member's name alone, before radio text, an array or an object.
    template <std::size_t N> void key(const char (&name)[N]) { writer.plainKey({name, N - 1}); }

    // Members whose values need no escaping, each written in one piece.
    // Text: our own names, hex, digits.
    void string(std::string_view name, std::string_view value)
    {
        char* out = writer.member(name, value.size() + 2);
        out[0] = '"';
        std::memcpy(out + 1, value.data(), value.size());
        out[value.size() + 1] = '"';
    }
    void number(std::string_view name, double value)
    {
        char* out = writer.member(name, json::numberRoom);
        writer.endValue(json::numberRoom -
                        json::formatNumber(value, out)); // not finite: its "null" is JSON's
    }
    void integer(std::string_view name, std::int64_t value)
    {
        constexpr std::size_t room = 21; // "-9223372036854775808"
        char* out = writer.member(name, room);
        const char* end = rapidjson::internal::i64toa(value, out);
        writer.endValue(room - static_cast<std::size_t>(end - out));
    }
    void boolean(std::string_view name, bool value)
    {
        char* out = writer.member(name, value ? 4 : 5);
        std::memcpy(out, value ? "true" : "false", value ? 4 : 5);
    }

    // Windows-1252 bytes as an escaped UTF-8 string; ASCII without a copy.
    void radioText(std::string_view bytes)
    {
        // Eight bytes at a time: any high bit set, any byte 0x7F, any byte
        // below 0x20 (exact for bytes below 0x80, the only ones that can be).
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        // A high bit per byte equal to `value` (exact as to whether any is).
        auto equal = [](std::uint64_t word, std::uint8_t value) {
            const std::uint64_t x = word ^ (value * ones);
            return (x - ones) & ~x & highs;
        };
        std::uint64_t any = 0;
        std::uint64_t dels = 0;
        std::uint64_t lows = 0;
        std::uint64_t escapes = 0; // '"' or '\\'
        std::size_t i = 0;
        auto scan = [&](std::size_t at) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + at, 8);
            any |= word;
            dels |= equal(word, 0x7F);
            lows |= (word - 0x20 * ones) & ~word & highs;
            escapes |= equal(word, '"') | equal(word, '\\');
        };
        for (; i + 8 <= bytes.size(); i += 8)
            scan(i);
        if (i > 0 && i < bytes.size()) {
            scan(bytes.size() - 8); // the rest, overlapping bytes already seen
            i = bytes.size();
        }
        for (; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            any |= b;
            dels |= b == 0x7F ? 0x80 : 0;
            lows |= b < 0x20 ? 0x80 : 0;
            escapes |= b == '"' || b == '\\' ? 0x80 : 0;
        }
        bool del = dels != 0;
        std::string_view text = bytes;
        if ((any & highs) != 0) {
            utf8.clear();
            fanet::appendWindows1252AsUtf8(utf8, bytes);
            text = utf8;
            del = del || hasTerminalControls(bytes);
        }
        hasControls = hasControls || del;
        if ((lows | escapes) == 0) {
            // Nothing JSON escapes (UTF-8 and DEL pass as they are): one copy.
            writer.plainString(text);
            return;
        }
        escapedString(text);
    }

    // A string with something to escape, as every JSON writer escapes it.
    void escapedString(std::string_view text)
    {
        quoted.clear();
        json::appendString(quoted, text);
        writer.rawString(quoted.data(), quoted.size());
    }

    static constexpr char hexDigits[] = "0123456789ABCDEF";

    // "MM:DDDD", as fanet::formatAddress writes it.
    void address(std::string_view name, fanet::Address address)
    {
        char* out = writer.member(name, 9);
        out[0] = '"';
        out[1] = hexDigits[address.manufacturer >> 4];
        out[2] = hexDigits[address.manufacturer & 0xF];
        out[3] = ':';
        for (int i = 0; i < 4; ++i)
            out[4 + i] = hexDigits[(address.device >> (12 - 4 * i)) & 0xF];
        out[8] = '"';
    }

    void payload(const fanet::Payload& payload)
    {
        char* out = writer.member("payload", 2 * std::size_t{payload.size} + 2);
        *out++ = '"';
        for (std::size_t i = 0; i < payload.size; ++i) {
            *out++ = hexDigits[payload[i] >> 4];
            *out++ = hexDigits[payload[i] & 0xF];
        }
        *out = '"';
    }

    void position(const fanet::Position& position)
    {
        fields::writeAll(*this, fields::position::all, position);
    }

    void build(const fanet::BuildDate& date)
    {
        char text[] = "0000-00-00";
        auto put = [&text](int at, int value, int width) {
            for (int i = width - 1; i >= 0; --i) {
                text[at + i] = static_cast<char>('0' + value % 10);
                value /= 10;
            }
        };
        // The fields are bit fields of the frame; clamp so the form holds.
        put(0, date.year < 0 ? 0 : date.year % 10000, 4);
        put(5, date.month < 0 ? 0 : date.month % 100, 2);
        put(8, date.day < 0 ? 0 : date.day % 100, 2);
        string("build", {text, 10});
        boolean("experimental", date.experimental);
    }

    void body(const fanet::Frame& frame)
    {
        std::visit(Overloaded{
                       [&](const fanet::Ack&) { payload(frame.payload); },
                       [&](const fanet::Tracking& t) { tracking(t); },
                       [&](const fanet::Name& n) {
                           key("name");
                           radioText(n.text);
                       },
                       [&](const fanet::Message& m) {
                           integer("subtype", m.subtype);
                           key("text");
                           radioText(m.text);
                       },
                       [&](const fanet::Service& s) { service(s); },
                       [&](const fanet::Landmarks& l) { landmarks(l); },
                       [&](const fanet::RemoteConfig& r) {
                           integer("subtype", r.subtype);
                           payload(frame.payload);
                       },
                       [&](const fanet::GroundTracking& g) {
                           position(g.position);
                           fields::writeAll(*this, fields::ground::all, g);
                       },
                       [&](const fanet::HwInfoLegacy& h) {
                           fields::write(*this, fields::hwinfo::legacyDevice, h);
                           build(h.build);
                           fields::write(*this, fields::hwinfo::legacyUptime, h);
                       },
                       [&](const fanet::Thermal& t) { thermal(t); },
                       [&](const fanet::HwInfo& h) { hwInfo(h); },
                       [&](const fanet::Unknown&) { payload(frame.payload); },
                   },
                   frame.body);
    }

    void tracking(const fanet::Tracking& t)
    {
        position(t.position);
        fields::writeAll(*this, fields::tracking::all, t);
    }

    void service(const fanet::Service& s)
    {
        fields::writeAll(*this, fields::service::flags, s);
        if (s.position) position(*s.position);
        fields::writeAll(*this, fields::service::weather, s);
    }

    void landmarks(const fanet::Landmarks& l)
    {
        fields::writeAll(*this, fields::landmarks::header, l);
        key("elements");
        writer.StartArray();
        for (const fanet::LandmarkElement& e : l.elements) {
            writer.StartObject();
            position(e.position);
            fields::writeAll(*this, fields::landmarks::element, e);
            writer.EndObject();
        }
        writer.EndArray();
        if (l.subtype == 0) {
            key("text");
            radioText(l.text);
        }
    }

    void thermal(const fanet::Thermal& t)
    {
        position(t.position);
        fields::writeAll(*this, fields::thermal::all, t);
    }

    void hwInfo(const fanet::HwInfo& h)
    {
        fields::write(*this, fields::hwinfo::pingPong, h);
        fields::write(*this, fields::hwinfo::device, h);
        if (h.build) build(*h.build);
        if (h.icao) {
            // Written as ICAO addresses are everywhere: six hex digits.
            char text[6];
            for (int i = 0; i < 6; ++i)
                text[i] = hexDigits[(*h.icao >> (20 - 4 * i)) & 0xF];
            string("icao", {text, 6});
        }
        fields::writeAll(*this, fields::hwinfo::link, h);
        if (h.rssi_of) address("rssi_of", *h.rssi_of);
    }

    void frame(const fanet::Frame& f)
    {
        address("src", f.src);
        boolean("broadcast", f.broadcast);
        if (f.dest) {
            address("dest", *f.dest);
            boolean("ack_requested", f.ack_requested);
        }
        integer("signature", f.signature);
        integer("type", f.type);
        string("frame", fanet::frameName(f.body));
        body(f);
    }

    void reply(const fanet::ReceiverReply& r)
    {
        key("receiver");
        radioText(r.code);
        key("fields");
        writer.StartArray();
        for (const std::string& field : r.fields)
            radioText(field);
        writer.EndArray();
    }

    void error(const fanet::Error& e)
    {
        string("error", fanet::errorKindName(e.kind));
        key("detail");
        radioText(e.detail); // may quote bytes of the line
        if (e.src) address("src", *e.src);
        if (e.type) integer("type", *e.type);
        if (e.payload) payload(*e.payload);
    }

    void write(const record::Record& record)
    {
        buffer.Clear();
        hasControls = false;
        writer.Reset(buffer);
        writer.StartObject();
        if (record.time) {
            char time[24];
            record::formatIsoTime(*record.time, time);
            string("time", {time, sizeof time});
        }
        key("line");
        radioText(record.line);
        std::visit(Overloaded{
                       [&](const fanet::Frame& f) { frame(f); },
                       [&](const fanet::ReceiverReply& r) { reply(r); },
                       [&](const fanet::Error& e) { error(e); },
                   },
                   record.decoded);
        if (record.heardBy) heardBy(*record.heardBy);
        writer.EndObject();
    }

    // Station ids are checked where they come in; escaped all the same.
    void stationList(const std::vector<std::string>& stations)
    {
        writer.StartArray();
        for (const std::string& station : stations)
            escapedString(station);
        writer.EndArray();
    }

    void heardBy(const record::HeardBy& heard)
    {
        key("heard_by");
        stationList(heard.stations);
        if (!heard.clockOff.empty()) {
            key("clock_off");
            stationList(heard.clockOff);
        }
    }
};

RecordJsonWriter::RecordJsonWriter() : impl_(std::make_unique<Impl>()) {}

RecordJsonWriter::~RecordJsonWriter() = default;

void RecordJsonWriter::append(std::string& out, const record::Record& record)
{
    impl_->write(record);
    const std::string_view json(impl_->buffer.GetString(), impl_->buffer.GetSize());
    if (!impl_->hasControls) {
        out.append(json);
        return;
    }
    json::escapeTerminalControls(json, impl_->escaped);
    out.append(impl_->escaped);
}

void appendRecordJson(std::string& out, const record::Record& record)
{
    thread_local RecordJsonWriter writer;
    writer.append(out, record);
}

} // namespace tarvo::journal
