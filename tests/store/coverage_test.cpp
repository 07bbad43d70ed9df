#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <string>

#include "store/coverage.h"
#include "store/coverage_geojson.h"
#include "traffic/traffic_state.h"

namespace tarvo::store {
namespace {

constexpr record::TimeMs now = 1'796'817'600'000;
constexpr record::TimeMs hour = 3'600'000;
const record::Station station{47.0, 8.0, std::nullopt};

TEST(CoverageGrid, CellsAreAboutOneKilometreEverywhere)
{
    for (const fanet::Position p : {fanet::Position{0.004, 0.0},
                                    {47.183, 8.521},
                                    {-33.87, 151.21},
                                    {69.65, 18.96},
                                    {89.995, -179.999},
                                    {-90.0, 180.0}}) {
        SCOPED_TRACE(std::to_string(p.lat_deg) + "," + std::to_string(p.lon_deg));
        const CellBounds b = cellBounds(cellOf(p));
        EXPECT_LE(b.south_deg, p.lat_deg);
        EXPECT_GE(b.north_deg, p.lat_deg);
        const double middle = (b.south_deg + b.north_deg) / 2;
        const double lon = p.lon_deg >= 180.0 ? p.lon_deg - 360.0 : p.lon_deg;
        EXPECT_LE(b.west_deg, lon);
        EXPECT_GE(b.east_deg, lon);
        EXPECT_NEAR(traffic::distanceKm({b.south_deg, b.west_deg}, {b.north_deg, b.west_deg}), 1.11, 0.01);
        if (std::abs(middle) < 89.9) { // the polar rows are a single cell
            EXPECT_NEAR(traffic::distanceKm({middle, b.west_deg}, {middle, b.east_deg}), 1.11, 0.02);
        }
    }
    // A cell holds its south-west corner, as its bounds draw it, whatever
    // the rounding of the division (it once fell in the cell beside on arm64).
    for (const fanet::Position p : {fanet::Position{47.005, 8.0}, {0.004, 0.0}, {-33.87, -0.001}}) {
        const CellKey key = cellOf(p);
        const CellBounds b = cellBounds(key);
        EXPECT_EQ(cellOf({b.south_deg, b.west_deg}), key);
        EXPECT_NE(cellOf({b.north_deg, b.east_deg}), key);
    }
    // Neighbours a few metres apart across a cell's edge are two cells.
    EXPECT_NE(cellOf({47.0 - 1e-6, 8.0}), cellOf({47.0 + 1e-6, 8.0}));
}

TEST(Coverage, CountsLowestAltitudesAndTheFarthestPerSector)
{
    CoverageLayers layers(station, now);
    layers.add({47.1001, 8.0001}, 1500, now - hour);
    layers.add({47.1002, 8.0002}, 900, now - 2 * hour);
    layers.add({47.1003, 8.0003}, std::nullopt, now - hour); // ground tracking: no altitude
    layers.add({47.05, 8.0}, 800, now - hour);               // nearer, same sector (north)
    layers.add({47.3, 8.0}, 2500, now - 30 * hour);          // farther, but a day before
    layers.add({46.9, 7.999}, 400, now - hour);              // south, just west: 180-185 degrees

    const Coverage& day = layers.lastDay();
    const Cell& cell = day.cells().at(cellOf({47.1001, 8.0001}));
    EXPECT_EQ(cell.count, 3u);
    EXPECT_EQ(cell.lowestAlt_m, 900);
    EXPECT_EQ(day.cells().size(), 3u);
    EXPECT_EQ(layers.allTime().cells().size(), 4u);

    ASSERT_TRUE(day.reach()[0]);
    EXPECT_NEAR(day.reach()[0]->distance_km, 11.1, 0.1);
    ASSERT_TRUE(layers.allTime().reach()[0]);
    EXPECT_NEAR(layers.allTime().reach()[0]->distance_km, 33.4, 0.1);
    EXPECT_EQ(layers.allTime().reach()[0]->alt_m, 2500);
    EXPECT_TRUE(day.reach()[36]);
    EXPECT_FALSE(day.reach()[35]);
}

TEST(Coverage, GeoJsonHasTheCellsTheOutlineAndTheReach)
{
    CoverageLayers layers(station, now);
    for (const fanet::Position p : {fanet::Position{47.1, 8.0}, {47.0, 8.1}, {46.9, 8.0}})
        layers.add(p, 1000, now - hour);
    layers.add({47.0, 7.9}, std::nullopt, now - 48 * hour);

    rapidjson::Document doc;
    const std::string json = coverageGeoJson(layers);
    ASSERT_FALSE(doc.Parse(json.c_str()).HasParseError()) << json;
    ASSERT_STREQ(doc["type"].GetString(), "FeatureCollection");
    int cells24 = 0, cellsAll = 0, outlines = 0, reach = 0;
    for (const auto& feature : doc["features"].GetArray()) {
        const auto& properties = feature["properties"];
        const std::string layer = properties["layer"].GetString();
        const std::string period = properties["period"].GetString();
        const auto& geometry = feature["geometry"];
        if (layer == "cells") {
            (period == "24h" ? cells24 : cellsAll) += 1;
            const auto& ring = geometry["coordinates"][0];
            ASSERT_EQ(ring.Size(), 5u);
            EXPECT_EQ(ring[0][0].GetDouble(), ring[4][0].GetDouble());
            EXPECT_GE(properties["count"].GetInt(), 1);
        } else if (layer == "outline") {
            ++outlines;
            const auto& ring = geometry["coordinates"][0];
            EXPECT_EQ(ring.Size(), period == "24h" ? 4u : 5u); // closed: the first point again
            // [longitude, latitude], north first
            EXPECT_NEAR(ring[0][1].GetDouble(), 47.1, 1e-9);
            EXPECT_NEAR(ring[0][0].GetDouble(), 8.0, 1e-9);
        } else if (layer == "reach") {
            ++reach;
            EXPECT_STREQ(geometry["type"].GetString(), "Point");
            EXPECT_EQ(properties.HasMember("alt_m"),
                      std::string(properties["time"].GetString()) != "2026-12-07T12:00:00.000Z");
        }
    }
    EXPECT_EQ(cells24, 3);
    EXPECT_EQ(cellsAll, 4);
    EXPECT_EQ(reach, 3 + 4);
    EXPECT_EQ(outlines, 2);
}

} // namespace
} // namespace tarvo::store
