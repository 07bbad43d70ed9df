#include "journal/record_json.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/internal/itoa.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "fanet/text.h"
#include "utc/iso_time.h"

namespace tarvo::journal {

namespace {

// RapidJSON's writer into its own string buffer, with additions for what
// needs no escaping (keys, names from fixed tables, hex digits, times,
// numbers): written straight into the buffer, a member in one piece,
// instead of a character at a time. Radio text goes through String(), which
// escapes, unless a scan has shown there is nothing to escape.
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

// Writes a string a character at a time: the flag makes it a type of its
// own, without the 16-byte scan (the flag itself concerns numbers only).
using CharByCharWriter = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                           rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>;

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

namespace {

// "000" to "999", each in four bytes: the three digits and, last, how many
// of them are trailing zeros. Four spare bytes at the end, so that four
// bytes can be copied from any digit of any entry.
constexpr std::array<char, 4004> kThreeDigits = [] {
    std::array<char, 4004> table{};
    for (int n = 0; n < 1000; ++n) {
        const char digits[3] = {static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                                static_cast<char>('0' + n % 10)};
        int zeros = 0;
        while (zeros < 3 && digits[2 - zeros] == '0')
            ++zeros;
        for (int i = 0; i < 3; ++i)
            table[static_cast<std::size_t>(4 * n + i)] = digits[i];
        table[static_cast<std::size_t>(4 * n + 3)] = static_cast<char>(zeros);
    }
    return table;
}();

} // namespace

// JSON allows DEL and the C1 controls raw in a string, but a terminal may
// act on them: written as a six-character escape, backslash u 0 0 X X. Outside strings the record holds only
// ASCII, so every such byte (UTF-8 C2 80..C2 9F for the C1 codes) is in a
// string and the escape is right there.
void escapeTerminalControls(std::string_view json, std::string& out)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    out.clear();
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto b = static_cast<unsigned char>(json[i]);
        unsigned code = 0x100;
        if (b == 0x7F) {
            code = b;
        } else if (b == 0xC2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(json[++i]);
        }
        if (code == 0x100) {
            out += json[i];
        } else {
            out += "\\u00";
            out += hex[code >> 4];
            out += hex[code & 0xF];
        }
    }
}

std::size_t formatJsonNumber(double value, char* out)
{
    if (!std::isfinite(value)) {
        std::memcpy(out, "null", 4);
        return 4;
    }
    // Beyond 2^53 / 10^6 the integer below loses exactness; no decoded
    // quantity comes near, but the output must still be a number.
    if (std::fabs(value) >= 9e9) {
        const int n = std::snprintf(out, 32, "%.17g", value);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // Rounded half away from zero; a tie cannot come from a decoded value.
    const auto scaled = static_cast<std::uint64_t>(std::fabs(value) * 1e6 + 0.5);
    std::uint64_t whole = scaled / 1'000'000;
    const auto fraction = static_cast<std::uint32_t>(scaled % 1'000'000);
    char* p = out;
    if (value < 0 && scaled != 0) *p++ = '-'; // never "-0"
    // The whole part (at most 10 digits) in groups of three, written from
    // the left, four bytes at a time: each copy's fourth byte is garbage
    // that the next one overwrites (`out` has room for it).
    std::uint32_t groups[4];
    int count = 0;
    while (whole >= 1000) {
        groups[count++] = static_cast<std::uint32_t>(whole % 1000);
        whole /= 1000;
    }
    const std::size_t lead = whole >= 100 ? 0 : whole >= 10 ? 1 : 2; // leading zeros
    std::memcpy(p, &kThreeDigits[4 * static_cast<std::size_t>(whole) + lead], 4);
    p += 3 - lead;
    while (count > 0) {
        std::memcpy(p, &kThreeDigits[4 * groups[--count]], 4);
        p += 3;
    }
    if (fraction != 0) {
        // Six decimals as two groups of three, without trailing zeros.
        const std::uint32_t high = fraction / 1000;
        const std::uint32_t low = fraction % 1000;
        *p++ = '.';
        std::memcpy(p, &kThreeDigits[4 * high], 4);
        if (low == 0) {
            p += 3 - kThreeDigits[4 * high + 3];
        } else {
            std::memcpy(p + 3, &kThreeDigits[4 * low], 4);
            p += 6 - kThreeDigits[4 * low + 3];
        }
    }
    return static_cast<std::size_t>(p - out);
}

struct RecordJsonWriter::Impl {
    rapidjson::StringBuffer buffer;
    Writer writer;
    std::string utf8;                    // radio text converted to UTF-8
    std::string escaped;                 // a record whose radio text held terminal controls
    rapidjson::StringBuffer controlText; // a string of radio text with controls in it
    CharByCharWriter charByChar;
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
        constexpr std::size_t room = 32; // what formatJsonNumber may write
        char* out = writer.member(name, room);
        writer.endValue(room - formatJsonNumber(value, out)); // not finite: its "null" is JSON's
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
    void optionalNumber(std::string_view name, const std::optional<double>& value)
    {
        if (value) number(name, *value);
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
        if (lows == 0) {
            writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
            return;
        }
        controlText.Clear();
        charByChar.Reset(controlText);
        charByChar.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        writer.rawString(controlText.GetString(), controlText.GetSize());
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
        number("lat", position.lat_deg);
        number("lon", position.lon_deg);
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
                           string("ground", fanet::groundStateName(g.state));
                           integer("ground_type", g.state);
                           boolean("online", g.online);
                       },
                       [&](const fanet::HwInfoLegacy& h) {
                           integer("device", h.device);
                           build(h.build);
                           if (h.uptime_s) integer("uptime_s", *h.uptime_s);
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
        boolean("online", t.online);
        string("aircraft", fanet::aircraftName(t.aircraft));
        integer("alt_m", t.alt_m);
        number("speed_kmh", t.speed_kmh);
        number("climb_ms", t.climb_ms);
        number("heading_deg", t.heading_deg);
        optionalNumber("turn_rate_dps", t.turn_rate_dps);
        if (t.qne_offset_m) integer("qne_offset_m", *t.qne_offset_m);
    }

    void service(const fanet::Service& s)
    {
        boolean("gateway", s.gateway);
        boolean("remote_config", s.remote_config);
        if (s.position) position(*s.position);
        optionalNumber("temp_c", s.temp_c);
        optionalNumber("wind_heading_deg", s.wind_heading_deg);
        optionalNumber("wind_speed_kmh", s.wind_speed_kmh);
        optionalNumber("wind_gust_kmh", s.wind_gust_kmh);
        optionalNumber("humidity_pct", s.humidity_pct);
        optionalNumber("pressure_hpa", s.pressure_hpa);
        optionalNumber("battery_pct", s.battery_pct);
    }

    void landmarks(const fanet::Landmarks& l)
    {
        integer("ttl_min", l.ttl_min);
        integer("subtype", l.subtype);
        integer("layer", l.layer);
        if (l.wind_sectors) integer("wind_sectors", *l.wind_sectors);
        key("elements");
        writer.StartArray();
        for (const fanet::LandmarkElement& e : l.elements) {
            writer.StartObject();
            position(e.position);
            optionalNumber("radius_m", e.radius_m);
            if (e.alt_m) integer("alt_m", *e.alt_m);
            if (e.alt_top_m) integer("alt_top_m", *e.alt_top_m);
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
        integer("confidence_pct", t.confidence_pct);
        integer("alt_m", t.alt_m);
        number("climb_ms", t.climb_ms);
        number("wind_speed_kmh", t.wind_speed_kmh);
        number("wind_heading_deg", t.wind_heading_deg);
    }

    void hwInfo(const fanet::HwInfo& h)
    {
        boolean("ping_pong", h.ping_pong);
        if (h.device) integer("device", *h.device);
        if (h.build) build(*h.build);
        if (h.icao) {
            // Written as ICAO addresses are everywhere: six hex digits.
            char text[6];
            for (int i = 0; i < 6; ++i)
                text[i] = hexDigits[(*h.icao >> (20 - 4 * i)) & 0xF];
            string("icao", {text, 6});
        }
        if (h.uptime_min) integer("uptime_min", *h.uptime_min);
        if (h.rssi_dbm) integer("rssi_dbm", *h.rssi_dbm);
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
            writer.String(station.data(), static_cast<rapidjson::SizeType>(station.size()));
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
    escapeTerminalControls(json, impl_->escaped);
    out.append(impl_->escaped);
}

void appendRecordJson(std::string& out, const record::Record& record)
{
    thread_local RecordJsonWriter writer;
    writer.append(out, record);
}

} // namespace tarvo::journal
