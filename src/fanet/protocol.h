#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The FANET protocol's own words and numbers: addresses, frame types, the
// kinds of aircraft and ground states, header bits and the scales of the
// payload fields. The decoders (decode*.cpp) and the encoders (encode.h)
// both read them from here, and so does everything built on them.
namespace tarvo::fanet {

// A sender: manufacturer and device id, written "MM:DDDD".
struct Address {
    std::uint8_t manufacturer = 0;
    std::uint16_t device = 0;
    friend bool operator==(const Address&, const Address&) = default;
    friend auto operator<=>(const Address&, const Address&) = default;
};

// "MM:DDDD", upper-case hex, zero-padded.
std::string formatAddress(Address address);
// Inverse of formatAddress (either case, 1-2 and 1-4 digits); nullopt if not one.
std::optional<Address> parseAddress(std::string_view text);

struct Position {
    double lat_deg = 0; // north positive
    double lon_deg = 0; // east positive
};

// Frame types that have a payload layout. A frame's type is any byte; the
// others are unknown and keep their raw payload.
namespace frame_type {
inline constexpr std::uint8_t kAck = 0;
inline constexpr std::uint8_t kTracking = 1;
inline constexpr std::uint8_t kName = 2;
inline constexpr std::uint8_t kMessage = 3;
inline constexpr std::uint8_t kService = 4;
inline constexpr std::uint8_t kLandmarks = 5;
inline constexpr std::uint8_t kRemoteConfig = 6;
inline constexpr std::uint8_t kGroundTracking = 7;
inline constexpr std::uint8_t kHwInfoLegacy = 8;
inline constexpr std::uint8_t kThermal = 9;
inline constexpr std::uint8_t kHwInfo = 10;
} // namespace frame_type

enum class AircraftType : std::uint8_t {
    Other = 0,
    Paraglider = 1,
    Hangglider = 2,
    Balloon = 3,
    Glider = 4,
    Powered = 5,
    Helicopter = 6,
    Uav = 7,
};
// "other", "paraglider", "hangglider", "balloon", "glider", "powered", "helicopter", "uav"
std::string_view aircraftName(AircraftType type);

// Ground tracking states (bits 7-4 of byte 6). 12 to 15 are calls for help.
enum class GroundState : std::uint8_t {
    Other = 0,
    Walking = 1,
    Vehicle = 2,
    Bike = 3,
    Boat = 4,
    NeedRide = 8,
    LandedWell = 9,
    NeedTechnicalSupport = 12,
    NeedMedicalHelp = 13,
    Distress = 14,
    DistressAuto = 15,
};
// "other", "walking", ..., "distress_auto"; states the protocol leaves
// undefined (5-7, 10, 11) are "other".
std::string_view groundStateName(std::uint8_t state);
// The same state in a few words for a narrow column: "walking", "need ride",
// ...; calls for help in capitals ("DISTRESS"), anything else "on ground".
std::string_view groundStateLabel(std::uint8_t state);
inline bool isHelpCall(std::uint8_t state)
{
    return state >= 12 && state <= 15;
}

// A firmware's build date: bit 15 experimental build, bits 14-9 year - 2019
// (2019..2082), bits 8-5 month, bits 4-0 day.
struct BuildDate {
    int year = 0; // full year, 2019 + the 6-bit field
    int month = 0;
    int day = 0;
    bool experimental = false;
};

// Absolute positions: 24-bit two's complement, this many units a degree.
inline constexpr double kLatitudeUnitsPerDegree = 93206.0;
inline constexpr double kLongitudeUnitsPerDegree = 46603.0;
// Landmarks' later positions: the rest of a degree in this many units.
inline constexpr double kCompressedUnitsPerDegree = 32767.0;

// A 7-bit value with a scale bit: bit 7 says the value counts `scale` times,
// bits 6-0 the value (two's complement, -64..63, where signed) in steps of
// 1 / stepsPerUnit of the field's unit.
struct Scaled7 {
    int stepsPerUnit = 1;
    int scale = 1;
    bool isSigned = false;
};
inline constexpr Scaled7 kSpeedKmh{2, 5, false};   // tracking speed, a thermal's wind
inline constexpr Scaled7 kClimbMs{10, 5, true};    // tracking climb, a thermal's climb
inline constexpr Scaled7 kTurnRateDps{4, 4, true}; // tracking turn rate, clockwise positive
inline constexpr Scaled7 kQneOffsetM{1, 4, true};  // tracking QNE minus GPS altitude
inline constexpr Scaled7 kWindKmh{5, 5, false};    // a service frame's wind and gusts
// A landmark's radius: 7 bits in 50 m steps, bit 7 meaning x8.
inline constexpr double kLandmarkRadiusStepM = 50;
inline constexpr int kLandmarkRadiusScale = 8;
// A landmark's altitude: (signed byte + 109) x 25 m.
inline constexpr int kLandmarkAltitudeOffset = 109;
inline constexpr int kLandmarkAltitudeStepM = 25;
// A service frame's pressure: 0.1 hPa above 430 hPa.
inline constexpr double kPressureOffsetHpa = 430;
// Hardware info's signal strength: the byte holds dBm + 50.
inline constexpr int kRssiOffsetDbm = 50;

// Type 4: the service header's bits.
namespace service_bit {
inline constexpr std::uint8_t kGateway = 0x80;
inline constexpr std::uint8_t kTemperature = 0x40;
inline constexpr std::uint8_t kWind = 0x20;
inline constexpr std::uint8_t kHumidity = 0x10;
inline constexpr std::uint8_t kPressure = 0x08;
inline constexpr std::uint8_t kRemoteConfig = 0x04;
inline constexpr std::uint8_t kCharge = 0x02;
inline constexpr std::uint8_t kExtended = 0x01;
} // namespace service_bit

// Type 10: the hardware info header's bits.
namespace hw_info_bit {
inline constexpr std::uint8_t kPingPong = 0x80;
inline constexpr std::uint8_t kDevice = 0x40;
inline constexpr std::uint8_t kIcao = 0x20;
inline constexpr std::uint8_t kUptime = 0x10;
inline constexpr std::uint8_t kRssi = 0x08;
inline constexpr std::uint8_t kExtended = 0x01;
} // namespace hw_info_bit

// Type 5: what a landmark draws (bits 3-0 of byte 0) and its layer (bits
// 3-0 of byte 1).
namespace landmark {
inline constexpr std::uint8_t kText = 0;
inline constexpr std::uint8_t kLine = 1;
inline constexpr std::uint8_t kArrow = 2;
inline constexpr std::uint8_t kArea = 3;
inline constexpr std::uint8_t kAreaFilled = 4;
inline constexpr std::uint8_t kCircle = 5;
inline constexpr std::uint8_t kCircleFilled = 6;
inline constexpr std::uint8_t kLine3d = 7;
inline constexpr std::uint8_t kArea3d = 8;
inline constexpr std::uint8_t kCylinder3d = 9;

inline constexpr std::uint8_t kLayerInfo = 0;
inline constexpr std::uint8_t kLayerWarning = 1;
inline constexpr std::uint8_t kLayerKeepOut = 2;
inline constexpr std::uint8_t kLayerTouchDown = 3;
inline constexpr std::uint8_t kLayerNoAirspaceWarning = 4;
inline constexpr std::uint8_t kLayerDontCare = 15;
} // namespace landmark

} // namespace tarvo::fanet
