#include "store/derived_row.h"

#include "fanet/record.h"
#include "store/store.h"

namespace tarvo::store {

DerivedRow deriveRow(std::string_view line)
{
    const fanet::Decoded decoded = fanet::decodeLine(line);
    const auto* frame = std::get_if<fanet::Frame>(&decoded);
    if (frame == nullptr) return {};
    if (const auto* tracking = std::get_if<fanet::Tracking>(&frame->body)) {
        return PositionRow{addressKey(frame->src),
                           tracking->position.lat_deg,
                           tracking->position.lon_deg,
                           tracking->alt_m,
                           tracking->speed_kmh,
                           tracking->climb_ms,
                           static_cast<std::int64_t>(tracking->aircraft),
                           std::nullopt};
    }
    if (const auto* ground = std::get_if<fanet::GroundTracking>(&frame->body))
        return PositionRow{addressKey(frame->src),
                           ground->position.lat_deg,
                           ground->position.lon_deg,
                           std::nullopt,
                           0.0,
                           0.0,
                           std::nullopt,
                           static_cast<std::int64_t>(ground->state)};
    if (const auto* name = std::get_if<fanet::Name>(&frame->body))
        return NameRow{addressKey(frame->src), std::string(name->text)};
    return {};
}

} // namespace tarvo::store
