#include "store/derive.h"

#include "store/derived_row.h"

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
    const DerivedRow row = deriveRow(line);
    Statement* statement = nullptr;
    if (const auto* position = std::get_if<PositionRow>(&row)) {
        statement = &position_;
        position_.bind(1, std::int64_t{time});
        position_.bindText(2, station);
        position_.bind(3, position->src);
        position_.bind(4, position->lat);
        position_.bind(5, position->lon);
        position_.bind(6, position->alt_m);
        position_.bind(7, position->speed_kmh);
        position_.bind(8, position->climb_ms);
        position_.bind(9, position->aircraft);
        position_.bind(10, position->ground);
    } else if (const auto* name = std::get_if<NameRow>(&row)) {
        statement = &name_;
        name_.bind(1, name->src);
        name_.bindBlob(2, name->name);
        name_.bind(3, std::int64_t{time});
    } else {
        return true;
    }
    const bool done = statement->step() == Statement::Step::Done;
    if (!done) error = statement->error();
    statement->reset();
    return done;
}

} // namespace tarvo::store
