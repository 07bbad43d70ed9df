/*
 * Encodes a landmark payload. The first two bytes hold the time to live, subtype, wind flag and
 * layer. The optional wind byte comes next, then the subtype's elements: the first point is
 * absolute and later points are compressed, with radius, altitude or bottom and top bytes placed
 * as each subtype requires.
 */
#include "sim/encode_landmarks.h"

#include <cmath>
#include <limits>

#include "sim/field_encoding.h"

namespace tarvo::sim {

std::uint8_t landmarkTtlBits(double minutes)
{
    // Of the sixteen codes, the one nearest to `minutes`; the finer on a tie.
    std::uint8_t best = 0;
    double bestError = std::numeric_limits<double>::infinity();
    for (std::uint8_t code = 0; code < 16; ++code) {
        // Codes 0 to 7 give 10 to 80 minutes; codes 8 to 15 multiply by 6 for 60 to 480. For 100
        // minutes, code 7 (80) and code 9 (120) both miss by 20, and the strict < keeps code 7.
        const double value = ((code & 7) + 1) * 10.0 * ((code & 8) ? 6.0 : 1.0);
        const double error = std::fabs(value - minutes);
        if (error < bestError) {
            best = code;
            bestError = error;
        }
    }
    return best;
}

std::uint8_t radiusByte(double metres)
{
    return scaledByte(metres / 50.0, false, 8);
}

std::uint8_t landmarkAltitudeByte(double metres)
{
    // An altitude is stored in 25 m steps offset by 109: 1000 m gives 40 - 109 = -69, written as
    // 0xBB.
    return lowByte(roundClamped(metres / 25.0 - 109.0, -128, 127));
}

std::vector<std::uint8_t> encodeLandmark(const Landmark& landmark)
{
    // Only the low four bits are kept, and every subtype comparison below uses the masked value.
    const std::uint8_t subtype = landmark.subtype & 0xF;
    std::vector<std::uint8_t> payload;
    payload.push_back(static_cast<std::uint8_t>(landmarkTtlBits(landmark.ttlMinutes) << 4 | subtype));
    payload.push_back(static_cast<std::uint8_t>((landmark.windSectors ? 0x10 : 0) | (landmark.layer & 0xF)));
    if (landmark.windSectors) payload.push_back(*landmark.windSectors);
    if (subtype == landmarkArea3d) {
        payload.push_back(landmarkAltitudeByte(landmark.bottomMetres));
        payload.push_back(landmarkAltitudeByte(landmark.topMetres));
    }
    // Only the first point takes the 6-byte absolute position; every later one takes the 4-byte
    // compressed form.
    bool first = true;
    for (const LandmarkPoint& point : landmark.points) {
        if (first)
            appendPosition(payload, point.latitude, point.longitude);
        else
            appendCompressedPosition(payload, point.latitude, point.longitude);
        first = false;
        if (subtype == landmarkCircle || subtype == landmarkCircleFilled || subtype == landmarkCylinder3d)
            payload.push_back(radiusByte(point.radiusMetres));
        if (subtype == landmarkLine3d) payload.push_back(landmarkAltitudeByte(point.altitudeMetres));
        // Text keeps only one point, however many are given. With no points, no position is
        // written, but the text is still appended.
        if (subtype == landmarkText) break; // one position, then the text
    }
    // A cylinder puts bottom and top after its points, while a 3D area puts them before.
    if (subtype == landmarkCylinder3d) {
        payload.push_back(landmarkAltitudeByte(landmark.bottomMetres));
        payload.push_back(landmarkAltitudeByte(landmark.topMetres));
    }
    if (subtype == landmarkText) payload.insert(payload.end(), landmark.text.begin(), landmark.text.end());
    return payload;
}

} // namespace tarvo::sim
