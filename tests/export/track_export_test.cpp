/*
 * Tests the export path. Feed wraps decoded frames into records for a TrackCollector, which
 * gathers per-sender tracks, names, help calls and stations within an optional ExportFilter.
 * writeGpx and writeKml then write the collected state through an XmlWriter whose block callback
 * appends to a string. The checks cover labels and UTF-8 conversion, filtering by sender and time,
 * grouping of help calls and stations, GPX coordinate ranges, escaping of a hostile name, and how
 * KML lays out timed, untimed and single-point tracks.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "export/gpx_export.h"
#include "export/kml_export.h"
#include "export/track_collector.h"

namespace tarvo::exporter {
namespace {

using fanet::Address;

// The KML <when> values below are t0 and t0 + 1500 ms written in UTC.
constexpr Address anna{0x20, 0x0C9E};
constexpr Address ben{0x11, 0x02B5};
constexpr record::TimeMs t0 = 1797156000000; // 2026-12-13T10:00:00Z

// Feeds records built from bodies, as the pipeline would.
class Feed {
  public:
    explicit Feed(ExportFilter filter = {}) : tracks(std::move(filter)) {}
    // Only the source and body of the frame are set. The record is tagged "#FNF" and carries the
    // given time, which may be absent.
    void add(Address src, fanet::Body body, std::optional<record::TimeMs> time)
    {
        fanet::Frame frame;
        frame.src = src;
        frame.body = std::move(body);
        const fanet::Decoded decoded = frame;
        tracks.consume(record::Record{"#FNF", time, decoded});
    }
    void tracking(Address src, double lat, double lon, int alt, std::optional<record::TimeMs> time,
                  fanet::AircraftType type = fanet::AircraftType::Paraglider)
    {
        fanet::Tracking t;
        t.position = {lat, lon};
        t.alt_m = alt;
        t.aircraft = type;
        add(src, t, time);
    }
    // Names always carry time t0, so the filter test shows that a name outside the time window
    // still labels the sender.
    void name(Address src, std::string text) { add(src, fanet::Name{std::move(text)}, t0); }
    void ground(Address src, std::uint8_t state, double lat, std::optional<record::TimeMs> time)
    {
        fanet::GroundTracking g;
        g.position = {lat, 6.0};
        g.state = state;
        add(src, g, time);
    }
    std::string gpx()
    {
        std::string out;
        xml::XmlWriter xml([&](std::string_view block) { out.append(block); });
        writeGpx(tracks, xml);
        return out;
    }
    std::string kml()
    {
        std::string out;
        xml::XmlWriter xml([&](std::string_view block) { out.append(block); });
        writeKml(tracks, xml);
        return out;
    }
    TrackCollector tracks;
};

// Counts overlapping matches too, because each search restarts one character after the last match.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A name may come before or after the positions. Its Windows-1252 byte 0xFC becomes the UTF-8 pair
// C3 BC, and the label appends the address in parentheses. A sender with no name is labelled by
// its address alone.
TEST(TrackCollector, NamesFromBeforeOrAfterThePositionsAsUtf8)
{
    Feed feed;
    feed.name(anna, "Anna M\xFCller"); // Windows-1252
    feed.tracking(anna, 47.1, 8.5, 1200, t0 + 1000);
    feed.tracking(ben, 45.8, 6.2, 2000, t0 + 2000, fanet::AircraftType::Hangglider);
    feed.name(ben, "Ben");
    EXPECT_EQ(feed.tracks.label(anna), "Anna M\xC3\xBCller (20:0C9E)");
    EXPECT_EQ(feed.tracks.label(ben), "Ben (11:02B5)");
    EXPECT_EQ(feed.tracks.label(Address{1, 2}), "01:0002");
    EXPECT_EQ(feed.tracks.aircraft().at(ben).aircraft, fanet::AircraftType::Hangglider);
}

// The window includes both ends. Of five points at t0 through t0 + 4000, only those at 1000, 2000
// and 3000 ms remain (altitudes 1001 to 1003). The untimed point and all of ben's frames are
// dropped, leaving one aircraft.
TEST(TrackCollector, FilterBySenderAndTime)
{
    ExportFilter filter;
    filter.only = {anna};
    filter.from = t0 + 1000;
    filter.to = t0 + 3000;
    Feed feed(filter);
    feed.name(anna, "named outside the window");
    for (int i = 0; i <= 4; ++i)
        feed.tracking(anna, 47.0 + i, 8.5, 1000 + i, t0 + 1000 * i);
    feed.tracking(anna, 47.0, 8.5, 999, std::nullopt); // no time: outside any window
    feed.tracking(ben, 45.8, 6.2, 2000, t0 + 2000);
    ASSERT_EQ(feed.tracks.aircraft().size(), 1u);
    const auto& points = feed.tracks.aircraft().at(anna).points;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points.front().alt_m, 1001);
    EXPECT_EQ(points.back().alt_m, 1003);
    EXPECT_EQ(feed.tracks.label(anna), "named outside the window (20:0C9E)");
}

// Help calls are keyed by sender and state, so anna's states 14 and 13 make two entries and state
// 1 makes none. A repeated state moves the position and last time but keeps the first time, giving
// 45.2 with first t0 + 10 and last t0 + 20. An untimed call keeps first empty. In GPX each call
// becomes a named point typed "help call".
TEST(TrackCollector, HelpCallsOnePerSenderAndStateWhereLastSent)
{
    Feed feed;
    feed.ground(anna, 1, 45.0, t0);       // walking: no help call
    feed.ground(anna, 14, 45.1, t0 + 10); // distress
    feed.ground(anna, 14, 45.2, t0 + 20); // moved on
    feed.ground(anna, 13, 45.3, t0 + 30); // now medical help
    feed.ground(ben, 15, 45.4, std::nullopt);
    const auto& calls = feed.tracks.helpCalls();
    ASSERT_EQ(calls.size(), 3u);
    const HelpCall& distress = calls.at({anna, 14});
    EXPECT_EQ(distress.position.lat_deg, 45.2);
    EXPECT_EQ(distress.first, t0 + 10);
    EXPECT_EQ(distress.last, t0 + 20);
    EXPECT_FALSE(calls.at({ben, 15}).first.has_value());

    const std::string gpx = feed.gpx();
    EXPECT_NE(gpx.find("<name>Distress call: 20:0C9E</name>"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<name>Automatic distress call: 11:02B5</name>"), std::string::npos);
    EXPECT_EQ(count(gpx, "<type>help call</type>"), 3u);
}

// The gateway report has no position, so it is not kept as a station. The second weather report
// replaces the first, and the GPX shows 2.0 followed by the degree sign as C2 B0.
TEST(TrackCollector, StationsOnlyWithAPositionAndTheirLastReport)
{
    Feed feed;
    fanet::Service gateway;
    gateway.gateway = true;
    feed.add(Address{0xFB, 0x100}, gateway, t0);
    fanet::Service weather;
    weather.position = fanet::Position{45.86, 6.22};
    weather.temp_c = -3.5;
    feed.add(Address{1, 0x110}, weather, t0);
    weather.temp_c = 2.0;
    feed.add(Address{1, 0x110}, weather, t0 + 60000);
    ASSERT_EQ(feed.tracks.stations().size(), 1u);
    EXPECT_NE(feed.gpx().find("<desc>temperature 2.0 \xC2\xB0"
                              "C</desc>"),
              std::string::npos);
}

// Latitudes are clamped to ±90. Longitudes past ±180 wrap by 360: 180.0014377 becomes
// -179.9985623, and -180.0014591 becomes 179.9985409.
TEST(GpxExport, PositionsStayInTheRangesGpxAccepts)
{
    Feed feed;
    // A 24-bit latitude reaches 90.0007, a longitude 180.0014.
    feed.tracking(anna, 8388607.0 / 93206, 8388607.0 / 46603, 100, t0);
    feed.tracking(anna, -8388608.0 / 93206, -8388608.0 / 46603, 100, t0);
    const std::string gpx = feed.gpx();
    EXPECT_NE(gpx.find("<trkpt lat=\"90.0000000\" lon=\"-179.9985623\">"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<trkpt lat=\"-90.0000000\" lon=\"179.9985409\">"), std::string::npos) << gpx;
}

TEST(GpxExport, HostileNameCannotBreakTheDocument)
{
    Feed feed;
    // The 25 bytes hold markup, a 0x01 control byte and "]]>". The markup turns into entity
    // references and the control byte is dropped, so the document keeps a single <trk>.
    feed.name(anna, std::string("</name></trk><x a=\"\x01\">]]>", 25));
    feed.tracking(anna, 47.0, 8.0, 100, t0);
    const std::string gpx = feed.gpx();
    EXPECT_NE(gpx.find("<name>&lt;/name&gt;&lt;/trk&gt;&lt;x a=&quot;&quot;&gt;]]&gt; (20:0C9E)</name>"),
              std::string::npos)
        << gpx;
    EXPECT_EQ(count(gpx, "<trk>"), 1u);
    EXPECT_EQ(gpx.find('\x01'), std::string::npos);
}

// Where every point of an aircraft has a time, the KML uses a gx:Track: all <when> elements come
// first, then all <gx:coord> elements. A track with an untimed point becomes a LineString, and a
// single point becomes a Point. Coordinates are longitude first with seven decimals, and altitudes
// are absolute.
TEST(KmlExport, TimedTracksPlayUntimedOnesAreLines)
{
    Feed feed;
    feed.tracking(anna, 47.0, 8.0, 1000, t0);
    feed.tracking(anna, 47.1, 8.1, 1100, t0 + 1500);
    feed.tracking(ben, 45.0, 6.0, 2000, std::nullopt, fanet::AircraftType::Hangglider);
    feed.tracking(ben, 45.1, 6.1, 2100, t0, fanet::AircraftType::Hangglider);
    feed.tracking(Address{1, 1}, 44.0, 5.0, 500, std::nullopt, fanet::AircraftType::Glider);
    const std::string kml = feed.kml();

    // anna: every point timed -> gx:Track with a <when> and a <gx:coord> each.
    EXPECT_NE(kml.find("<gx:Track>\n"
                       "          <altitudeMode>absolute</altitudeMode>\n"
                       "          <when>2026-12-13T10:00:00.000Z</when>\n"
                       "          <when>2026-12-13T10:00:01.500Z</when>\n"
                       "          <gx:coord>8.0000000 47.0000000 1000</gx:coord>\n"
                       "          <gx:coord>8.1000000 47.1000000 1100</gx:coord>\n"),
              std::string::npos)
        << kml;
    // ben: one point without a time -> a LineString; the glider's one point -> a Point.
    EXPECT_NE(kml.find("<coordinates>6.0000000,45.0000000,2000 6.1000000,45.1000000,2100</coordinates>"),
              std::string::npos);
    EXPECT_NE(kml.find("<Point>\n          <altitudeMode>absolute</altitudeMode>\n"
                       "          <coordinates>5.0000000,44.0000000,500</coordinates>"),
              std::string::npos);
    EXPECT_EQ(count(kml, "<gx:Track>"), 1u);
    // A folder per type, in the protocol's order.
    const auto paraglider = kml.find("<name>paraglider</name>");
    const auto hangglider = kml.find("<name>hangglider</name>");
    const auto glider = kml.find("<name>glider</name>");
    EXPECT_TRUE(paraglider < hangglider && hangglider < glider && glider != std::string::npos);
    // Each aircraft its own style and colour.
    EXPECT_EQ(count(kml, "<styleUrl>#aircraft-"), 3u);
    // Neighbouring track indexes get different colours.
    EXPECT_NE(trackColour(0), trackColour(1));
    EXPECT_NE(trackColour(1), trackColour(2));
}

// A thermal becomes a placemark named with its signed climb to one decimal. The help-call folder
// appears, but no weather-station folder is written when no station was collected.
TEST(KmlExport, ThermalsAndHelpCallsArePlacemarks)
{
    Feed feed;
    fanet::Thermal thermal;
    thermal.position = {45.83, 6.27};
    thermal.alt_m = 1800;
    thermal.climb_ms = 2.5;
    feed.add(ben, thermal, t0);
    feed.ground(anna, 13, 45.9, t0);
    const std::string kml = feed.kml();
    EXPECT_NE(kml.find("<name>Thermal +2.5 m/s</name>"), std::string::npos);
    EXPECT_NE(kml.find("<coordinates>6.2700000,45.8300000,1800</coordinates>"), std::string::npos);
    EXPECT_NE(kml.find("<name>Needs medical help: 20:0C9E</name>"), std::string::npos);
    EXPECT_NE(kml.find("<name>help calls</name>"), std::string::npos);
    EXPECT_EQ(kml.find("<name>weather stations</name>"), std::string::npos);
}

} // namespace
} // namespace tarvo::exporter
