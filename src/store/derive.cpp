#include "store/derive.h"

#include <variant>

#include "fanet/record.h"
#include "store/store.h"

namespace tarvo::store {

bool Deriver::prepare(sqlite3* db, std::string& error)
{
    position_ =
        Statement(db,
                  "INSERT INTO positions(time_ms, station, src, lat, lon, alt_m, speed_kmh, climb_ms, "
                  "aircraft, ground) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                  error);
    if (!position_) return false;
    // The name heard last wins; an older record imported later does not
    // bring back an old name.
    name_ =
        Statement(db,
                  "INSERT INTO names(src, name, time_ms) VALUES(?1, ?2, ?3) ON CONFLICT(src) DO UPDATE SET "
                  "name = excluded.name, time_ms = excluded.time_ms WHERE excluded.time_ms >= names.time_ms",
                  error);
    return static_cast<bool>(name_);
}

bool Deriver::derive(record::TimeMs time, std::string_view station, std::string_view line, std::string& error)
{
    const fanet::Decoded decoded = fanet::decodeLine(line);
    const auto* frame = std::get_if<fanet::Frame>(&decoded);
    if (frame == nullptr) return true;

    Statement* statement = nullptr;
    if (const auto* tracking = std::get_if<fanet::Tracking>(&frame->body)) {
        statement = &position_;
        position_.bind(4, tracking->position.lat_deg);
        position_.bind(5, tracking->position.lon_deg);
        position_.bind(6, std::optional<std::int64_t>(tracking->alt_m));
        position_.bind(7, tracking->speed_kmh);
        position_.bind(8, tracking->climb_ms);
        position_.bind(9, std::optional<std::int64_t>(static_cast<std::int64_t>(tracking->aircraft)));
        position_.bind(10, std::optional<std::int64_t>());
    } else if (const auto* ground = std::get_if<fanet::GroundTracking>(&frame->body)) {
        statement = &position_;
        position_.bind(4, ground->position.lat_deg);
        position_.bind(5, ground->position.lon_deg);
        position_.bind(6, std::optional<std::int64_t>());
        position_.bind(7, 0.0);
        position_.bind(8, 0.0);
        position_.bind(9, std::optional<std::int64_t>());
        position_.bind(10, std::optional<std::int64_t>(ground->state));
    } else if (const auto* name = std::get_if<fanet::Name>(&frame->body)) {
        name_.bind(1, addressKey(frame->src));
        name_.bindBlob(2, name->text);
        name_.bind(3, std::int64_t{time});
        statement = &name_;
    } else {
        return true;
    }
    if (statement == &position_) {
        position_.bind(1, std::int64_t{time});
        position_.bindText(2, station);
        position_.bind(3, addressKey(frame->src));
    }
    const bool done = statement->step() == Statement::Step::Done;
    if (!done) error = statement->error();
    statement->reset();
    return done;
}

} // namespace tarvo::store
