#include "journal/record_json.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

// Strings of 16 bytes and more are scanned for escapes 16 at a time. Only
// this file instantiates the writer, so the setting is the same for all of
// its uses. RapidJSON 1.1.0's 16-byte scan misses the controls 0x1A-0x1F,
// so text with any control character goes through a writer of another type
// that scans a character at a time (see radioText).
#if defined(__SSE2__) || defined(_M_X64)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "fanet/text.h"
#include "live/iso_time.h"

namespace tarvo::journal {

namespace {

// RapidJSON's writer into its own string buffer, with two additions for
// text that needs no escaping (keys, names from fixed tables, hex digits,
// times, formatted numbers): written with one copy instead of a character
// at a time. Radio text goes through String(), which escapes.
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
    void plainString(std::string_view text)
    {
        Prefix(rapidjson::kStringType);
        char* out = os_->Push(text.size() + 2);
        out[0] = '"';
        std::memcpy(out + 1, text.data(), text.size());
        out[text.size() + 1] = '"';
    }
    void plainBool(bool value)
    {
        Prefix(value ? rapidjson::kTrueType : rapidjson::kFalseType);
        if (value)
            std::memcpy(os_->Push(4), "true", 4);
        else
            std::memcpy(os_->Push(5), "false", 5);
    }
    // A string value already written as JSON, quotes included.
    void rawString(const char* json, std::size_t length)
    {
        Prefix(rapidjson::kStringType);
        std::memcpy(os_->Push(length), json, length);
    }
    void plainNumber(const char* text, std::size_t length)
    {
        Prefix(rapidjson::kNumberType);
        std::memcpy(os_->Push(length), text, length);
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
        found |= b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    }
    return found;
}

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

template <typename... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 14).
template <typename... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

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
    const auto scaled = static_cast<std::int64_t>(std::fabs(value) * 1e6 + 0.5);
    auto whole = static_cast<std::uint64_t>(scaled / 1'000'000);
    auto fraction = static_cast<std::uint32_t>(scaled % 1'000'000);
    char* p = out;
    if (value < 0 && scaled != 0) *p++ = '-'; // never "-0"
    if (whole < 10) {
        *p++ = static_cast<char>('0' + whole);
    } else {
        char digits[20];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + whole % 10);
            whole /= 10;
        } while (whole != 0);
        while (count > 0)
            *p++ = digits[--count];
    }
    if (fraction != 0) {
        static constexpr char pairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
            "8081828384858687888990919293949596979899";
        *p = '.';
        for (int i = 5; i >= 1; i -= 2) {
            const std::uint32_t pair = fraction % 100;
            fraction /= 100;
            p[i] = pairs[2 * pair];
            p[i + 1] = pairs[2 * pair + 1];
        }
        p += 7;
        while (p[-1] == '0')
            --p;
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

    template <std::size_t N> void key(const char (&name)[N]) { writer.plainKey({name, N - 1}); }
    // Text that needs no escaping: our own names, hex, digits.
    void string(std::string_view value) { writer.plainString(value); }
    void number(double value)
    {
        char digits[32];
        const std::size_t length = formatJsonNumber(value, digits);
        if (length == 4 && digits[0] == 'n')
            writer.Null();
        else
            writer.plainNumber(digits, length);
    }
    void integer(std::int64_t value) { writer.Int64(value); }

    // Windows-1252 bytes as an escaped UTF-8 string; ASCII without a copy.
    void radioText(std::string_view bytes)
    {
        // Eight bytes at a time: any high bit set, any byte 0x7F, any byte
        // below 0x20 (exact for bytes below 0x80, the only ones that can be).
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        std::uint64_t any = 0;
        std::uint64_t dels = 0;
        std::uint64_t lows = 0;
        std::size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            any |= word;
            const std::uint64_t x = word ^ (0x7F * ones); // a zero byte where 0x7F was
            dels |= (x - ones) & ~x & highs;
            lows |= (word - 0x20 * ones) & ~word & highs;
        }
        for (; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            any |= b;
            dels |= b == 0x7F ? 0x80 : 0;
            lows |= b < 0x20 ? 0x80 : 0;
        }
        bool del = dels != 0;
        std::string_view text = bytes;
        if ((any & 0x8080808080808080ULL) != 0) {
            utf8.clear();
            fanet::appendWindows1252AsUtf8(utf8, bytes);
            text = utf8;
            del = del || hasTerminalControls(bytes);
        }
        hasControls = hasControls || del;
        if (lows == 0) {
            writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
            return;
        }
        controlText.Clear();
        charByChar.Reset(controlText);
        charByChar.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        writer.rawString(controlText.GetString(), controlText.GetSize());
    }

    void address(fanet::Address address)
    {
        const std::string text = fanet::formatAddress(address);
        string(text);
    }

    void hex(const std::uint8_t* bytes, std::size_t size)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        char out[2 * 255];
        for (std::size_t i = 0; i < size; ++i) {
            out[2 * i] = digits[bytes[i] >> 4];
            out[2 * i + 1] = digits[bytes[i] & 0xF];
        }
        string({out, 2 * size});
    }
    void payload(const fanet::Payload& payload)
    {
        key("payload");
        hex(payload.data(), payload.size);
    }

    void position(const fanet::Position& position)
    {
        key("lat");
        number(position.lat_deg);
        key("lon");
        number(position.lon_deg);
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
        key("build");
        string({text, 10});
        key("experimental");
        writer.plainBool(date.experimental);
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
                           key("subtype");
                           integer(m.subtype);
                           key("text");
                           radioText(m.text);
                       },
                       [&](const fanet::Service& s) { service(s); },
                       [&](const fanet::Landmarks& l) { landmarks(l); },
                       [&](const fanet::RemoteConfig& r) {
                           key("subtype");
                           integer(r.subtype);
                           payload(frame.payload);
                       },
                       [&](const fanet::GroundTracking& g) {
                           position(g.position);
                           key("ground");
                           string(fanet::groundStateName(g.state));
                           key("ground_type");
                           integer(g.state);
                           key("online");
                           writer.plainBool(g.online);
                       },
                       [&](const fanet::HwInfoLegacy& h) {
                           key("device");
                           integer(h.device);
                           build(h.build);
                           if (h.uptime_s) {
                               key("uptime_s");
                               integer(*h.uptime_s);
                           }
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
        key("online");
        writer.plainBool(t.online);
        key("aircraft");
        string(fanet::aircraftName(t.aircraft));
        key("alt_m");
        integer(t.alt_m);
        key("speed_kmh");
        number(t.speed_kmh);
        key("climb_ms");
        number(t.climb_ms);
        key("heading_deg");
        number(t.heading_deg);
        if (t.turn_rate_dps) {
            key("turn_rate_dps");
            number(*t.turn_rate_dps);
        }
        if (t.qne_offset_m) {
            key("qne_offset_m");
            integer(*t.qne_offset_m);
        }
    }

    void optionalNumber(std::string_view name, const std::optional<double>& value)
    {
        if (!value) return;
        writer.plainKey(name);
        number(*value);
    }

    void service(const fanet::Service& s)
    {
        key("gateway");
        writer.plainBool(s.gateway);
        key("remote_config");
        writer.plainBool(s.remote_config);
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
        key("ttl_min");
        integer(l.ttl_min);
        key("subtype");
        integer(l.subtype);
        key("layer");
        integer(l.layer);
        if (l.wind_sectors) {
            key("wind_sectors");
            integer(*l.wind_sectors);
        }
        key("elements");
        writer.StartArray();
        for (const fanet::LandmarkElement& e : l.elements) {
            writer.StartObject();
            position(e.position);
            optionalNumber("radius_m", e.radius_m);
            if (e.alt_m) {
                key("alt_m");
                integer(*e.alt_m);
            }
            if (e.alt_top_m) {
                key("alt_top_m");
                integer(*e.alt_top_m);
            }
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
        key("confidence_pct");
        integer(t.confidence_pct);
        key("alt_m");
        integer(t.alt_m);
        key("climb_ms");
        number(t.climb_ms);
        key("wind_speed_kmh");
        number(t.wind_speed_kmh);
        key("wind_heading_deg");
        number(t.wind_heading_deg);
    }

    void hwInfo(const fanet::HwInfo& h)
    {
        key("ping_pong");
        writer.plainBool(h.ping_pong);
        if (h.device) {
            key("device");
            integer(*h.device);
        }
        if (h.build) build(*h.build);
        if (h.icao) {
            // Written as ICAO addresses are everywhere: six hex digits.
            static constexpr char digits[] = "0123456789ABCDEF";
            char text[6];
            for (int i = 0; i < 6; ++i)
                text[i] = digits[(*h.icao >> (20 - 4 * i)) & 0xF];
            key("icao");
            string({text, 6});
        }
        if (h.uptime_min) {
            key("uptime_min");
            integer(*h.uptime_min);
        }
        if (h.rssi_dbm) {
            key("rssi_dbm");
            integer(*h.rssi_dbm);
        }
        if (h.rssi_of) {
            key("rssi_of");
            address(*h.rssi_of);
        }
    }

    void frame(const fanet::Frame& f)
    {
        key("src");
        address(f.src);
        key("broadcast");
        writer.plainBool(f.broadcast);
        key("signature");
        writer.Uint(f.signature);
        key("type");
        integer(f.type);
        key("frame");
        string(fanet::frameName(f.body));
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
        key("error");
        string(fanet::errorKindName(e.kind));
        key("detail");
        radioText(e.detail); // may quote bytes of the line
        if (e.src) {
            key("src");
            address(*e.src);
        }
        if (e.type) {
            key("type");
            integer(*e.type);
        }
        if (e.payload) payload(*e.payload);
    }

    void write(const live::Record& record)
    {
        buffer.Clear();
        hasControls = false;
        writer.Reset(buffer);
        writer.StartObject();
        if (record.time) {
            char time[24];
            live::formatIsoTime(*record.time, time);
            key("time");
            string({time, sizeof time});
        }
        key("line");
        radioText(record.line);
        std::visit(Overloaded{
                       [&](const fanet::Frame& f) { frame(f); },
                       [&](const fanet::ReceiverReply& r) { reply(r); },
                       [&](const fanet::Error& e) { error(e); },
                   },
                   record.decoded);
        writer.EndObject();
    }
};

RecordJsonWriter::RecordJsonWriter() : impl_(std::make_unique<Impl>()) {}

RecordJsonWriter::~RecordJsonWriter() = default;

void RecordJsonWriter::append(std::string& out, const live::Record& record)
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

void appendRecordJson(std::string& out, const live::Record& record)
{
    thread_local RecordJsonWriter writer;
    writer.append(out, record);
}

} // namespace tarvo::journal
