#include "store/coverage_geojson.h"

#include "utc/iso_time.h"
#include "json/text.h"

namespace tarvo::store {

namespace {

class GeoJson {
  public:
    void number(double value) { json::appendNumber(out_, value); }
    void point(double lon, double lat)
    {
        out_ += '[';
        number(lon);
        out_ += ',';
        number(lat);
        out_ += ']';
    }
    void point(fanet::Position position) { point(position.lon_deg, position.lat_deg); }
    // Opens a feature: `"geometry":{...}` and its properties follow.
    void begin(const char* layer, const char* period)
    {
        out_ += first_ ? "" : ",";
        first_ = false;
        out_ += R"({"type":"Feature","properties":{"layer":")";
        out_ += layer;
        out_ += R"(","period":")";
        out_ += period;
        out_ += '"';
    }
    void property(const char* name, double value)
    {
        out_ += ",\"";
        out_ += name;
        out_ += "\":";
        number(value);
    }
    std::string& out() { return out_; }

  private:
    std::string out_ = R"({"type":"FeatureCollection","features":[)";
    bool first_ = true;
};

void cells(GeoJson& json, const Coverage& coverage, const char* period)
{
    for (const auto& [key, cell] : coverage.cells()) {
        json.begin("cells", period);
        json.property("count", static_cast<double>(cell.count));
        if (cell.lowestAlt_m) json.property("lowest_alt_m", *cell.lowestAlt_m);
        const CellBounds b = cellBounds(key);
        json.out() += R"(},"geometry":{"type":"Polygon","coordinates":[[)";
        json.point(b.west_deg, b.south_deg);
        json.out() += ',';
        json.point(b.east_deg, b.south_deg);
        json.out() += ',';
        json.point(b.east_deg, b.north_deg);
        json.out() += ',';
        json.point(b.west_deg, b.north_deg);
        json.out() += ',';
        json.point(b.west_deg, b.south_deg);
        json.out() += "]]}}";
    }
}

void reach(GeoJson& json, const Coverage& coverage, const char* period)
{
    int sectors = 0;
    const Reach* firstReach = nullptr;
    for (const auto& reach : coverage.reach()) {
        if (!reach) continue;
        ++sectors;
        if (firstReach == nullptr) firstReach = &*reach;
    }
    if (sectors >= 3) {
        json.begin("outline", period);
        json.out() += R"(},"geometry":{"type":"Polygon","coordinates":[[)";
        for (const auto& reach : coverage.reach()) {
            if (!reach) continue;
            json.point(reach->position);
            json.out() += ',';
        }
        json.point(firstReach->position);
        json.out() += "]]}}";
    }
    for (std::size_t sector = 0; sector < coverage.reach().size(); ++sector) {
        const auto& reach = coverage.reach()[sector];
        if (!reach) continue;
        json.begin("reach", period);
        json.property("sector", static_cast<double>(sector));
        json.property("distance_km", reach->distance_km);
        if (reach->alt_m) json.property("alt_m", *reach->alt_m);
        json.out() += R"(,"time":")" + record::formatIsoTime(reach->time) + '"';
        json.out() += R"(},"geometry":{"type":"Point","coordinates":)";
        json.point(reach->position);
        json.out() += "}}";
    }
}

} // namespace

std::string coverageGeoJson(const CoverageLayers& layers)
{
    GeoJson json;
    cells(json, layers.lastDay(), "24h");
    cells(json, layers.allTime(), "all");
    reach(json, layers.lastDay(), "24h");
    reach(json, layers.allTime(), "all");
    json.out() += "]}";
    return std::move(json.out());
}

std::string coverageGeoJson(const Coverage& coverage, const char* period)
{
    GeoJson json;
    cells(json, coverage, period);
    reach(json, coverage, period);
    json.out() += "]}";
    return std::move(json.out());
}

} // namespace tarvo::store
