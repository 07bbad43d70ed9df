// Type 5, landmarks; the layout is drawn in decode_landmarks.cpp.
#include "fanet/encode.h"
#include "fanet/encode_fields.h"

namespace tarvo::fanet {

std::vector<std::uint8_t> encodeLandmark(const LandmarkReport& report)
{
    using namespace landmark;
    // Masked to four bits so that it fits the low nibble of byte 0, beside the TTL code.
    const std::uint8_t subtype = report.subtype & 0xF;
    std::vector<std::uint8_t> payload;
    payload.push_back(static_cast<std::uint8_t>(field::landmarkTtlBits(report.ttlMinutes) << 4 | subtype));
    // Bit 4 marks that the wind-sector byte follows.
    payload.push_back(static_cast<std::uint8_t>((report.windSectors ? 0x10 : 0) | (report.layer & 0xF)));
    if (report.windSectors) payload.push_back(*report.windSectors);
    // A 3D area puts its bottom and top before its positions; a cylinder puts them after.
    if (subtype == kArea3d) {
        payload.push_back(field::landmarkAltitudeByte(report.bottomMetres));
        payload.push_back(field::landmarkAltitudeByte(report.topMetres));
    }
    bool first = true;
    for (const LandmarkPoint& point : report.points) {
        // Only the first position is absolute, at 6 bytes; each later one is compressed to 4 bytes
        // and takes its whole degree from the coordinate before it.
        if (first)
            field::appendPosition(payload, point.latitude, point.longitude);
        else
            field::appendCompressedPosition(payload, point.latitude, point.longitude);
        first = false;
        if (subtype == kCircle || subtype == kCircleFilled || subtype == kCylinder3d)
            payload.push_back(field::radiusByte(point.radiusMetres));
        if (subtype == kLine3d) payload.push_back(field::landmarkAltitudeByte(point.altitudeMetres));
        // A text keeps only the first point; its bytes follow without a NUL.
        if (subtype == kText) break; // one position, then the text
    }
    if (subtype == kCylinder3d) {
        payload.push_back(field::landmarkAltitudeByte(report.bottomMetres));
        payload.push_back(field::landmarkAltitudeByte(report.topMetres));
    }
    if (subtype == kText) payload.insert(payload.end(), report.text.begin(), report.text.end());
    return payload;
}

} // namespace tarvo::fanet
