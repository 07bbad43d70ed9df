#include "sim/frame_encoder.h"

#include <algorithm>
#include <cmath>

namespace tarvo::sim {
namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

// Upper-case hex without leading zeros, "0" for zero: how the receiver writes
// its header numbers.
void appendHexNumber(std::string& out, std::uint32_t value)
{
    char digits[8];
    int n = 0;
    do {
        digits[n++] = hexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n > 0)
        out.push_back(digits[--n]);
}

// Nearest integer, halves away from zero, clamped to [low, high]. NaN gives low.
long long roundClamped(double value, long long low, long long high)
{
    if (!(value >= static_cast<double>(low))) return low;
    if (value >= static_cast<double>(high)) return high;
    return std::clamp(std::llround(value), low, high);
}

std::uint8_t lowByte(long long value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

// A speed-like byte: seven bits of `units`, or, when they do not fit, seven
// bits of units/5 with bit 7 set. Signed values use 7-bit two's complement.
std::uint8_t scaledByte(double units, bool isSigned)
{
    const long long low = isSigned ? -64 : 0;
    const long long high = isSigned ? 63 : 127;
    const long long plain = roundClamped(units, isSigned ? low - 1 : 0, high + 1);
    if (plain >= low && plain <= high) return lowByte(plain & 0x7F);
    return lowByte((roundClamped(units / 5.0, low, high) & 0x7F) | 0x80);
}

} // namespace

std::string hexBytes(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(hexDigits[b >> 4]);
        out.push_back(hexDigits[b & 0xF]);
    }
    return out;
}

std::string encodeFrameLine(const FrameFields& fields, std::span<const std::uint8_t> payload)
{
    payload = payload.first(std::min<std::size_t>(payload.size(), 255));
    return encodeFrameLine(fields, static_cast<std::uint8_t>(payload.size()), payload);
}

std::string encodeFrameLine(const FrameFields& fields, std::uint8_t declaredLength,
                            std::span<const std::uint8_t> payload)
{
    payload = payload.first(std::min<std::size_t>(payload.size(), 255));
    std::string line = "#FNF ";
    line.reserve(32 + payload.size() * 2);
    appendHexNumber(line, fields.manufacturer);
    line.push_back(',');
    appendHexNumber(line, fields.deviceId);
    line.push_back(',');
    line.push_back(fields.broadcast ? '1' : '0');
    line.push_back(',');
    appendHexNumber(line, fields.signature);
    line.push_back(',');
    appendHexNumber(line, fields.frameType);
    line.push_back(',');
    appendHexNumber(line, declaredLength);
    line.push_back(',');
    line += hexBytes(payload);
    line.push_back('\n');
    return line;
}

void appendPosition24(std::vector<std::uint8_t>& out, double degrees, double unitsPerDegree)
{
    const long long units = roundClamped(degrees * unitsPerDegree, -8388608, 8388607);
    out.push_back(lowByte(units));
    out.push_back(lowByte(units >> 8));
    out.push_back(lowByte(units >> 16));
}

std::uint8_t headingByte(double degrees)
{
    if (!std::isfinite(degrees)) return 0;
    const double turns = std::fmod(degrees, 360.0);
    const long long steps = std::llround((turns < 0 ? turns + 360.0 : turns) * 256.0 / 360.0);
    return lowByte(steps); // 360 degrees wraps to 0
}

std::vector<std::uint8_t> encodeTracking(const TrackingFix& fix)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(11);
    appendPosition24(payload, fix.latitude, latitudeUnitsPerDegree);
    appendPosition24(payload, fix.longitude, longitudeUnitsPerDegree);

    long long altitude = roundClamped(fix.altitudeMetres, 0, 2048);
    if (altitude > 2047) altitude = roundClamped(fix.altitudeMetres / 4.0, 0, 2047) | 0x800;
    const long long word =
        altitude | (static_cast<long long>(fix.aircraftType) & 7) << 12 | (fix.onlineTracking ? 0x8000 : 0);
    payload.push_back(lowByte(word));
    payload.push_back(lowByte(word >> 8));

    payload.push_back(scaledByte(fix.speedKmh * 2.0, false));
    payload.push_back(scaledByte(fix.climbMetresPerSecond * 10.0, true));
    payload.push_back(headingByte(fix.headingDegrees));
    return payload;
}

std::vector<std::uint8_t> encodeName(std::string_view name)
{
    return {name.begin(), name.end()};
}

std::vector<std::uint8_t> encodeMessage(std::string_view text, std::uint8_t header)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(1 + text.size());
    payload.push_back(header);
    payload.insert(payload.end(), text.begin(), text.end());
    return payload;
}

std::vector<std::uint8_t> encodeGroundTracking(double latitude, double longitude, std::uint8_t state,
                                               bool onlineTracking)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(7);
    appendPosition24(payload, latitude, latitudeUnitsPerDegree);
    appendPosition24(payload, longitude, longitudeUnitsPerDegree);
    payload.push_back(static_cast<std::uint8_t>((state & 0xF) << 4 | (onlineTracking ? 1 : 0)));
    return payload;
}

std::uint8_t windByte(double kmh)
{
    return scaledByte(kmh * 5.0, false);
}

std::vector<std::uint8_t> encodeService(const WeatherReading& reading)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(14);
    payload.push_back(serviceHeaderWeather);
    appendPosition24(payload, reading.latitude, latitudeUnitsPerDegree);
    appendPosition24(payload, reading.longitude, longitudeUnitsPerDegree);
    payload.push_back(lowByte(roundClamped(reading.temperatureCelsius * 2.0, -128, 127)));
    payload.push_back(headingByte(reading.windHeadingDegrees));
    payload.push_back(windByte(reading.windKmh));
    payload.push_back(windByte(reading.gustsKmh));
    payload.push_back(lowByte(roundClamped(reading.humidityPercent / 0.4, 0, 255)));
    const long long pressure = roundClamped((reading.pressureHpa - 430.0) * 100.0, 0, 65535);
    payload.push_back(lowByte(pressure));
    payload.push_back(lowByte(pressure >> 8));
    return payload;
}

} // namespace tarvo::sim
