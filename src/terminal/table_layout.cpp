#include "terminal/table_layout.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "utc/iso_time.h"

namespace tarvo::terminal {

namespace {

using traffic::Entry;
using traffic::Kind;
using traffic::TrafficState;

struct Column {
    const char* title;
    std::size_t width;
    bool right;   // numbers are right-aligned
    int priority; // on a narrow screen the lowest go first
};

constexpr std::size_t nameMin = 8;
constexpr std::size_t nameMax = 20;

// Rows each other section gets before the aircraft take the rest.
constexpr std::size_t stationRowsFirst = 3;
constexpr std::size_t thermalRowsFirst = 2;
constexpr std::size_t messageRowsFirst = 3;
constexpr std::size_t sentRowsFirst = 2;

std::string fixed(double value, int decimals)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

std::string signedFixed(double value, int decimals)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%+.*f", decimals, value);
    return buffer;
}

template <typename T> std::string optionalFixed(const std::optional<T>& value, int decimals)
{
    return value ? fixed(static_cast<double>(*value), decimals) : std::string();
}

std::string seconds(record::TimeMs now, record::TimeMs then)
{
    return std::to_string(std::max<record::TimeMs>(0, now - then) / 1000);
}

std::string pad(std::string_view text, std::size_t width, bool right)
{
    const std::string_view cut = cutToWidth(text, width);
    const std::string fill(width - displayWidth(cut), ' ');
    return right ? fill + std::string(cut) : std::string(cut) + fill;
}

// The columns a screen `cols` wide shows: the name gets what the others
// leave (nameMin to nameMax); while even nameMin does not fit, the column
// of lowest priority goes. The name is column 1.
std::vector<Column> fitColumns(std::vector<Column> columns, std::size_t cols)
{
    auto others = [&columns] {
        std::size_t width = 0;
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (i != 1) width += columns[i].width + 1;
        return width;
    };
    while (others() + nameMin > cols) {
        auto lowest = columns.end();
        for (auto it = columns.begin() + 2; it != columns.end(); ++it)
            if (it->width > 0 && (lowest == columns.end() || it->priority < lowest->priority)) lowest = it;
        if (lowest == columns.end()) break;
        lowest->width = 0; // hidden
    }
    const std::size_t rest = cols > others() ? cols - others() : 0;
    columns[1].width = std::clamp(rest, nameMin, nameMax);
    return columns;
}

// The whole line of a row of cells, not yet cut to the screen.
std::string joinCells(const std::vector<Column>& columns, const std::vector<std::string>& cells)
{
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].width == 0) continue;
        if (!out.empty()) out += ' ';
        out += pad(i < cells.size() ? cells[i] : std::string(), columns[i].width, columns[i].right);
    }
    return out;
}

std::vector<std::string> titles(const std::vector<Column>& columns)
{
    std::vector<std::string> out;
    for (const Column& column : columns)
        out.emplace_back(column.title);
    return out;
}

class Builder {
  public:
    Builder(const TrafficState& state, std::size_t cols) : state_(state), cols_(cols) {}

    // A line cut to the width; padded to it when `fill` (colour across).
    Line line(std::string_view text, Attr attr, bool fill = false) const
    {
        std::string cut(cutToWidth(text, cols_));
        if (fill) cut += std::string(cols_ - displayWidth(cut), ' ');
        return Line{Span{std::move(cut), attr}};
    }

    std::string name(const Entry* entry) const { return entry ? safeRadioText(entry->name) : std::string(); }
    std::string name(fanet::Address address) const
    {
        const auto found = state_.entries().find(address);
        return found == state_.entries().end() ? std::string() : name(&found->second);
    }

    const TrafficState& state_;
    std::size_t cols_;
};

bool withStation(const TrafficState& state)
{
    return state.options().station.has_value();
}

std::vector<Column> aircraftColumns(const TrafficState& state, std::size_t cols)
{
    std::vector<Column> columns{{"ADDRESS", 7, false, 10}, {"NAME", 0, false, 10}, {"TYPE", 11, false, 9},
                                {"LAT", 8, true, 4},       {"LON", 9, true, 3},    {"ALT m", 5, true, 8},
                                {"km/h", 4, true, 6},      {"m/s", 5, true, 6},    {"HDG", 3, true, 2}};
    if (withStation(state)) {
        columns.push_back({"KM", 5, true, 8});
        columns.push_back({"BRG", 3, true, 5});
    }
    columns.push_back({"AGE s", 5, true, 7});
    return fitColumns(std::move(columns), cols);
}

std::string typeOf(const Entry& entry)
{
    switch (entry.kind) {
    case Kind::Aircraft:
        return entry.aircraft ? std::string(fanet::aircraftName(*entry.aircraft)) : std::string();
    case Kind::Ground:
        return entry.groundState ? std::string(fanet::groundStateLabel(*entry.groundState)) : "on ground";
    case Kind::Station:
        return "station";
    case Kind::Unknown:
        break;
    }
    return "";
}

std::vector<std::string> aircraftCells(const TrafficState& state, const Entry& entry, const Builder& builder)
{
    std::vector<std::string> cells{fanet::formatAddress(entry.address),
                                   builder.name(&entry),
                                   typeOf(entry),
                                   entry.position ? fixed(entry.position->lat_deg, 4) : std::string(),
                                   entry.position ? fixed(entry.position->lon_deg, 4) : std::string(),
                                   optionalFixed(entry.alt_m, 0),
                                   optionalFixed(entry.speed_kmh, 0),
                                   entry.climb_ms ? signedFixed(*entry.climb_ms, 1) : std::string(),
                                   optionalFixed(entry.heading_deg, 0)};
    if (withStation(state)) {
        cells.push_back(optionalFixed(entry.distance_km, 1));
        cells.push_back(optionalFixed(entry.bearing_deg, 0));
    }
    cells.push_back(seconds(state.now(), entry.lastHeard));
    return cells;
}

std::vector<Column> stationColumns(const TrafficState& state, std::size_t cols)
{
    std::vector<Column> columns{{"STATION", 7, false, 10}, {"NAME", 0, false, 10}, {"KIND", 7, false, 3},
                                {"LAT", 8, true, 4},       {"LON", 9, true, 4},    {"TEMP", 5, true, 9},
                                {"WIND", 7, true, 9},      {"GUST", 4, true, 8},   {"HUM%", 4, true, 6},
                                {"hPa", 6, true, 6},       {"BAT%", 4, true, 2}};
    if (withStation(state)) {
        columns.push_back({"KM", 5, true, 7});
        columns.push_back({"BRG", 3, true, 5});
    }
    columns.push_back({"AGE s", 5, true, 7});
    return fitColumns(std::move(columns), cols);
}

// "FROM/SPEED": where the wind comes from, in degrees, and km/h.
std::string wind(std::optional<double> from_deg, std::optional<double> speed_kmh)
{
    if (!from_deg && !speed_kmh) return "";
    return (from_deg ? fixed(*from_deg, 0) : std::string("-")) + "/" +
           (speed_kmh ? fixed(*speed_kmh, 0) : std::string("-"));
}

std::vector<std::string> stationCells(const TrafficState& state, const Entry& entry, const Builder& builder)
{
    const fanet::Service none;
    const fanet::Service& weather = entry.weather ? *entry.weather : none;
    const bool hasWeather =
        weather.temp_c || weather.wind_speed_kmh || weather.humidity_pct || weather.pressure_hpa;
    std::vector<std::string> cells{fanet::formatAddress(entry.address),
                                   builder.name(&entry),
                                   weather.gateway ? "gateway" : (hasWeather ? "weather" : "station"),
                                   entry.position ? fixed(entry.position->lat_deg, 4) : std::string(),
                                   entry.position ? fixed(entry.position->lon_deg, 4) : std::string(),
                                   optionalFixed(weather.temp_c, 1),
                                   wind(weather.wind_heading_deg, weather.wind_speed_kmh),
                                   optionalFixed(weather.wind_gust_kmh, 0),
                                   optionalFixed(weather.humidity_pct, 0),
                                   optionalFixed(weather.pressure_hpa, 1),
                                   optionalFixed(weather.battery_pct, 0)};
    if (withStation(state)) {
        cells.push_back(optionalFixed(entry.distance_km, 1));
        cells.push_back(optionalFixed(entry.bearing_deg, 0));
    }
    cells.push_back(seconds(state.now(), entry.lastHeard));
    return cells;
}

std::vector<Column> thermalColumns(const TrafficState& state, std::size_t cols)
{
    std::vector<Column> columns{{"THERMAL", 7, false, 10}, {"NAME", 0, false, 10}, {"CONF%", 5, true, 5},
                                {"LAT", 8, true, 4},       {"LON", 9, true, 4},    {"ALT m", 5, true, 8},
                                {"m/s", 5, true, 9},       {"WIND", 7, true, 6}};
    if (withStation(state)) {
        columns.push_back({"KM", 5, true, 8});
        columns.push_back({"BRG", 3, true, 7});
    }
    columns.push_back({"AGE s", 5, true, 7});
    return fitColumns(std::move(columns), cols);
}

std::vector<std::string> thermalCells(const TrafficState& state, const traffic::ThermalEntry& thermal,
                                      const Builder& builder)
{
    const fanet::Thermal& t = thermal.thermal;
    std::vector<std::string> cells{
        fanet::formatAddress(thermal.from), builder.name(thermal.from),
        std::to_string(t.confidence_pct),   fixed(t.position.lat_deg, 4),
        fixed(t.position.lon_deg, 4),       std::to_string(t.alt_m),
        signedFixed(t.climb_ms, 1),         wind(t.wind_heading_deg, t.wind_speed_kmh)};
    if (withStation(state)) {
        cells.push_back(optionalFixed(thermal.distance_km, 1));
        cells.push_back(optionalFixed(thermal.bearing_deg, 0));
    }
    cells.push_back(seconds(state.now(), thermal.heard));
    return cells;
}

// Text from elsewhere in the program, made as safe as radio text.
std::string printable(std::string_view utf8)
{
    std::string out(utf8);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

std::string clockTime(record::TimeMs time)
{
    // "2026-12-13T15:54:03.123Z" -> "15:54:03"
    const std::string iso = record::formatIsoTime(time);
    return iso.size() >= 19 ? iso.substr(11, 8) : iso;
}

std::string messageText(const traffic::MessageEntry& message, const Builder& builder)
{
    std::string out = clockTime(message.time) + "  " + fanet::formatAddress(message.from);
    const std::string name = builder.name(message.from);
    if (!name.empty()) out += " " + name;
    if (message.subtype != 0) out += " [" + std::to_string(message.subtype) + "]";
    out += ": " + safeRadioText(message.text);
    return out;
}

// "12:00:01  message to 08:1234 (ack): Hello  -> accepted (OK)"
std::string sentText(const traffic::SentEntry& sent)
{
    std::string out = clockTime(sent.time) + "  " + printable(sent.what);
    if (sent.to) out += " to " + fanet::formatAddress(*sent.to);
    if (!sent.text.empty()) out += ": " + safeRadioText(sent.text);
    out += "  -> " + printable(sent.outcome);
    if (!sent.answer.empty()) out += " (" + safeRadioText(sent.answer) + ")";
    return out;
}

// One section: its header and as many of its rows as it was given; the last
// given row says how many did not fit.
void emitSection(std::vector<Line>& out, const Builder& builder, const std::string& header,
                 const std::vector<Line>& rows, std::size_t given, std::size_t keep = 0)
{
    if (given == 0) return;
    out.push_back(builder.line(header, Attr::Header, true));
    const std::size_t shown = given - 1;
    if (rows.size() <= shown) {
        out.insert(out.end(), rows.begin(), rows.end());
        return;
    }
    if (shown == 0) return;
    // The first `keep` rows (calls for help) are never traded for the count.
    if (shown <= keep) {
        out.insert(out.end(), rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(shown));
        return;
    }
    out.insert(out.end(), rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(shown - 1));
    out.push_back(builder.line("  +" + std::to_string(rows.size() - (shown - 1)) + " more", Attr::Dim));
}

} // namespace

std::string plainText(const Line& line)
{
    std::string out;
    for (const Span& span : line)
        out += span.text;
    return out;
}

std::vector<Line> layoutTable(const TrafficState& state, int rowCount, int colCount, std::string_view status)
{
    std::vector<Line> out;
    if (rowCount <= 0 || colCount <= 0) return out;
    const auto rows = static_cast<std::size_t>(rowCount);
    const auto cols = static_cast<std::size_t>(colCount);
    const Builder builder(state, cols);

    // Sections' rows, before they are fitted.
    std::vector<Line> aircraftRows;
    std::vector<Line> stationRows;
    std::size_t aircraft = 0;
    std::size_t stations = 0;
    const auto airColumns = aircraftColumns(state, cols);
    const auto stColumns = stationColumns(state, cols);
    for (const Entry* entry : state.sorted()) {
        if (entry->helpCall) {
            aircraftRows.push_back(
                builder.line(joinCells(airColumns, aircraftCells(state, *entry, builder)), Attr::Help, true));
        } else if (entry->kind == Kind::Station) {
            ++stations;
            stationRows.push_back(
                builder.line(joinCells(stColumns, stationCells(state, *entry, builder)), Attr::Normal));
            continue;
        } else {
            aircraftRows.push_back(
                builder.line(joinCells(airColumns, aircraftCells(state, *entry, builder)), Attr::Normal));
        }
        if (entry->kind == Kind::Aircraft) ++aircraft;
    }
    const std::size_t helpRows = state.helpCalls();
    if (aircraftRows.empty()) aircraftRows.push_back(builder.line("  nothing heard yet", Attr::Dim));

    std::vector<Line> thermalRows;
    const auto thColumns = thermalColumns(state, cols);
    // Newest first.
    for (auto it = state.thermals().rbegin(); it != state.thermals().rend(); ++it)
        thermalRows.push_back(
            builder.line(joinCells(thColumns, thermalCells(state, *it, builder)), Attr::Normal));

    std::vector<Line> messageRows;
    for (const auto& message : state.messages())
        messageRows.push_back(builder.line(messageText(message, builder), Attr::Normal));

    std::vector<Line> sentRows;
    for (const auto& sent : state.sent())
        sentRows.push_back(builder.line(sentText(sent), Attr::Normal));

    // Title.
    std::string title = "tarvo-cli  " + clockTime(state.now()) + "Z  aircraft " + std::to_string(aircraft) +
                        "  stations " + std::to_string(stations) + "  thermals " +
                        std::to_string(state.thermals().size());
    if (const auto& station = state.options().station)
        title += "  from " + fixed(station->lat_deg, 4) + "," + fixed(station->lon_deg, 4);
    // Calls for help lead the title, where they cannot be cut off.
    Line titleLine;
    if (helpRows > 0) {
        const std::string alarm = " HELP CALLS: " + std::to_string(helpRows) + " ";
        titleLine.push_back(Span{std::string(cutToWidth(alarm, cols)), Attr::Help});
        title = "  " + title;
    }
    titleLine.push_back(
        Span{std::string(cutToWidth(title, cols - displayWidth(plainText(titleLine)))), Attr::Title});

    // A warning comes first: on a narrow screen it matters more than the keys.
    std::string statusText = "q quit  a acknowledge the top help call";
    if (!status.empty()) statusText = printable(status) + "  |  " + statusText;

    // Rows between the title and the status line, shared out.
    const std::size_t body = rows > 2 ? rows - 2 : 0;
    struct Share {
        std::size_t want;
        std::size_t first;
        std::size_t given = 0;
    };
    auto share = [](std::size_t items, std::size_t first) {
        return Share{items == 0 ? 0 : items + 1, items == 0 ? 0 : std::min(items, first) + 1};
    };
    // Calls for help always fit if anything does: the header, each call, and
    // a row for the others (or their "+N more").
    Share air{aircraftRows.size() + 1,
              std::min(aircraftRows.size(), helpRows + (aircraftRows.size() > helpRows ? 1 : 0)) + 1};
    Share others[] = {share(stationRows.size(), stationRowsFirst),
                      share(thermalRows.size(), thermalRowsFirst),
                      share(messageRows.size(), messageRowsFirst), share(sentRows.size(), sentRowsFirst)};
    std::size_t left = body;
    auto give = [&left](Share& s, std::size_t upTo) {
        const std::size_t more = std::min(left, upTo > s.given ? upTo - s.given : 0);
        // A header without a row under it says nothing.
        if (s.given == 0 && more < 2) return;
        s.given += more;
        left -= more;
    };
    give(air, air.first);
    for (Share& s : others)
        give(s, s.first);
    give(air, air.want);
    for (Share& s : others)
        give(s, s.want);

    out.push_back(std::move(titleLine));
    emitSection(out, builder, joinCells(airColumns, titles(airColumns)), aircraftRows, air.given, helpRows);
    emitSection(out, builder, joinCells(stColumns, titles(stColumns)), stationRows, others[0].given);
    emitSection(out, builder, joinCells(thColumns, titles(thColumns)), thermalRows, others[1].given);
    // The newest messages, at the bottom.
    if (others[2].given > 0) {
        const std::size_t shown = std::min(others[2].given - 1, messageRows.size());
        std::vector<Line> newest(messageRows.end() - static_cast<std::ptrdiff_t>(shown), messageRows.end());
        emitSection(out, builder, "MESSAGES", newest, others[2].given);
    }
    // The frames this station sent, newest at the bottom.
    if (others[3].given > 0) {
        const std::size_t shown = std::min(others[3].given - 1, sentRows.size());
        std::vector<Line> newest(sentRows.end() - static_cast<std::ptrdiff_t>(shown), sentRows.end());
        emitSection(out, builder, "SENT", newest, others[3].given);
    }
    while (out.size() + 1 < rows)
        out.push_back(Line{});
    if (out.size() < rows) out.push_back(builder.line(statusText, Attr::Dim));
    if (out.size() > rows) out.resize(rows);
    return out;
}

} // namespace tarvo::terminal
