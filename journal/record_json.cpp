#include "journal/record_json.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <rapidjson/writer.h>

#include "fanet/text.h"
#include "live/iso_time.h"

namespace tarvo::journal {

namespace {

// RapidJSON's output stream: a growing buffer kept from record to record.
// Besides storing, it escapes what JSON allows raw but a terminal may act on:
// DEL and the C1 controls U+0080..U+009F (UTF-8 C2 80..C2 9F), which reach
// a string from the five codes Windows-1252 leaves undefined. Those bytes
// only ever occur inside strings, so "\u00XX" is always right there.
class JsonBuffer {
  public:
    using Ch = char;

    void clear()
    {
        pos_ = data_.get();
        held_ = false;
    }
    std::string_view view() const { return {data_.get(), static_cast<std::size_t>(pos_ - data_.get())}; }

    void reserve(std::size_t count)
    {
        if (static_cast<std::size_t>(end_ - pos_) < count) grow(count);
    }
    void putUnsafe(char c)
    {
        if (static_cast<unsigned char>(c) < 0x7F) [[likely]] {
            *pos_++ = c;
            return;
        }
        putHigh(static_cast<unsigned char>(c));
    }

    // What RapidJSON calls besides PutReserve and PutUnsafe below.
    void Put(char c)
    {
        reserve(1);
        putUnsafe(c);
    }
    void Flush() {}

  private:
    void grow(std::size_t count)
    {
        const std::size_t used = static_cast<std::size_t>(pos_ - data_.get());
        const std::size_t capacity = static_cast<std::size_t>(end_ - data_.get());
        std::size_t wanted = capacity < 1024 ? 1024 : capacity * 2;
        if (wanted < used + count) wanted = used + count;
        auto bigger = std::make_unique_for_overwrite<char[]>(wanted);
        if (used > 0) std::memcpy(bigger.get(), data_.get(), used);
        data_ = std::move(bigger);
        pos_ = data_.get() + used;
        end_ = data_.get() + wanted;
    }

    void putHigh(unsigned char byte)
    {
        reserve(6); // one escape, whatever the caller reserved
        if (held_) {
            held_ = false;
            if (byte <= 0x9F) {
                escape(byte); // a continuation byte after C2: U+0080..U+009F
            } else {
                *pos_++ = '\xC2';
                *pos_++ = static_cast<char>(byte);
            }
        } else if (byte == 0xC2) {
            held_ = true; // decided by the next byte
        } else if (byte == 0x7F) {
            escape(byte);
        } else {
            *pos_++ = static_cast<char>(byte);
        }
    }

    void escape(unsigned char code)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::memcpy(pos_, "\\u00", 4);
        pos_[4] = hex[code >> 4];
        pos_[5] = hex[code & 0xF];
        pos_ += 6;
    }

    std::unique_ptr<char[]> data_;
    char* pos_ = nullptr;
    char* end_ = nullptr;
    bool held_ = false;
};

// Found by argument-dependent lookup from inside rapidjson::Writer, in place
// of its generic versions that call Put for every character.
[[maybe_unused]] void PutReserve(JsonBuffer& buffer, std::size_t count)
{
    buffer.reserve(count);
}
[[maybe_unused]] void PutUnsafe(JsonBuffer& buffer, char c)
{
    buffer.putUnsafe(c);
}

using Writer = rapidjson::Writer<JsonBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>>;

template <typename... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};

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
    const auto scaled = static_cast<std::int64_t>(std::llround(std::fabs(value) * 1e6));
    std::int64_t whole = scaled / 1'000'000;
    std::int64_t fraction = scaled % 1'000'000;
    char* p = out;
    if (value < 0 && scaled != 0) *p++ = '-'; // never "-0"
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    while (count > 0)
        *p++ = digits[--count];
    if (fraction != 0) {
        *p++ = '.';
        int places = 6;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --places;
        }
        for (int i = places - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        p += places;
    }
    return static_cast<std::size_t>(p - out);
}

struct RecordJsonWriter::Impl {
    JsonBuffer buffer;
    Writer writer;
    std::string utf8; // radio text converted to UTF-8

    Impl() { buffer.reserve(1024); }

    template <std::size_t N> void key(const char (&name)[N]) { writer.Key(name, N - 1); }
    void string(std::string_view value)
    {
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    void number(double value)
    {
        char digits[32];
        const std::size_t length = formatJsonNumber(value, digits);
        if (length == 4 && digits[0] == 'n')
            writer.Null();
        else
            writer.RawValue(digits, length, rapidjson::kNumberType);
    }
    void integer(std::int64_t value) { writer.Int64(value); }

    // Windows-1252 bytes as a UTF-8 string; plain ASCII without a copy.
    void radioText(std::string_view bytes)
    {
        bool ascii = true;
        for (const char c : bytes)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            string(bytes);
            return;
        }
        utf8.clear();
        fanet::appendWindows1252AsUtf8(utf8, bytes);
        string(utf8);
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
        writer.Bool(date.experimental);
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
                           writer.Bool(g.online);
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
        writer.Bool(t.online);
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
        writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        number(*value);
    }

    void service(const fanet::Service& s)
    {
        key("gateway");
        writer.Bool(s.gateway);
        key("remote_config");
        writer.Bool(s.remote_config);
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
        writer.Bool(h.ping_pong);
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
        writer.Bool(f.broadcast);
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
        buffer.clear();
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
    out.append(impl_->buffer.view());
}

void appendRecordJson(std::string& out, const live::Record& record)
{
    thread_local RecordJsonWriter writer;
    writer.append(out, record);
}

} // namespace tarvo::journal
