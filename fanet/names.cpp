/*
 * Turns the decoder's enum values into the lowercase names used for output, falling back to
 * "other" or "malformed" for any value that has no name of its own.
 */
#include "fanet/record.h"

#include <array>

namespace tarvo::fanet {

std::string_view aircraftName(AircraftType type)
{
    static constexpr std::array<std::string_view, 8> names{"other",  "paraglider", "hangglider", "balloon",
                                                           "glider", "powered",    "helicopter", "uav"};
    // The enum's underlying number indexes the table, so 0 gives "other" and 7 gives "uav"; 8 or
    // above falls back to "other" rather than reading past the array.
    const auto index = static_cast<std::size_t>(type);
    return index < names.size() ? names[index] : "other";
}

std::string_view groundStateName(std::uint8_t state)
{
    // The raw byte is cast without a range check; a value that matches no case falls through the
    // switch to the "other" below.
    switch (static_cast<GroundState>(state)) {
    case GroundState::Other:
        return "other";
    case GroundState::Walking:
        return "walking";
    case GroundState::Vehicle:
        return "vehicle";
    case GroundState::Bike:
        return "bike";
    case GroundState::Boat:
        return "boat";
    case GroundState::NeedRide:
        return "need_ride";
    case GroundState::LandedWell:
        return "landed_well";
    case GroundState::NeedTechnicalSupport:
        return "need_technical_support";
    case GroundState::NeedMedicalHelp:
        return "need_medical_help";
    case GroundState::Distress:
        return "distress";
    case GroundState::DistressAuto:
        return "distress_auto";
    }
    return "other";
}

std::string_view errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Malformed:
        return "malformed";
    case ErrorKind::Length:
        return "length";
    case ErrorKind::Short:
        return "short";
    }
    return "malformed";
}

} // namespace tarvo::fanet
