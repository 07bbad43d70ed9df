// Type 5, landmarks, little endian:
//
//   [0]    bits 7-4 time to live: bit 7 x6 | bits 6-4 n, (n + 1) x 10 min
//          bits 3-0 subtype
//   [1]    bits 7-5 unused | bit 4 wind sectors byte follows | bits 3-0 layer
//   [2]    wind sectors, only with byte 1 bit 4 (bit 0 N, 1 NE, ... 7 NW)
//   then the elements by subtype; P is a position, the first one in the frame
//   absolute [lat s24][lon s24], each later one [lat u16][lon u16] relative to
//   the one before; R a radius [u8]: bit 7 x8 | bits 6-0 in 50 m; A an altitude
//   [s8]: (value + 109) x 25 m:
//
//   0 text              P, then 8-bit text to the end (a NUL ends it)
//   1 line, 2 arrow     P P ...           at least 2
//   3 area, 4 filled    P P P ...         at least 3
//   5 circle, 6 filled  P R, P R ...      at least 1
//   7 3D line           P A, P A ...      at least 2
//   8 3D area           A(bottom) A(top), P P P ...   at least 3
//   9 3D cylinder       P R, P R ..., A(bottom) A(top): the altitudes once, after the circles
//   10-15               not defined: the header only
//
// A 3D area's or cylinder's bottom and top are given with every element
// (alt_m, alt_top_m) so that each element reads on its own. Bytes left over
// that make no whole element are ignored.
#include <array>
#include <cmath>

#include "fanet/payload_fields.h"
#include "fanet/payload_readers.h"

namespace tarvo::fanet {

namespace {

constexpr std::size_t kCompressedBytes = 4;

// Bit 15 says whether the whole degree is odd, bits 14-0 are a signed fraction
// of a degree x 32767. The whole degree is the one of `reference` with that
// parity nearest to it.
double decompress(std::uint16_t raw, double reference)
{
    const bool odd = (raw & 0x8000) != 0;
    const int fraction = (raw & 0x4000) != 0 ? (raw & 0x7FFF) - 0x8000 : (raw & 0x7FFF);
    const double sub = fraction / kCompressedUnitsPerDegree;
    double whole = std::round(reference);
    if (((static_cast<long long>(whole) & 1) != 0) != odd) whole += sub > reference - whole ? -1 : 1;
    return whole + sub;
}

double radiusM(std::uint8_t byte)
{
    return (byte & 0x7F) * kLandmarkRadiusStepM * ((byte & 0x80) != 0 ? kLandmarkRadiusScale : 1);
}

int altitudeM(std::int8_t byte)
{
    return (byte + kLandmarkAltitudeOffset) * kLandmarkAltitudeStepM;
}

// Reads the positions of one frame in order: absolute first, relative after.
class PositionChain {
  public:
    explicit PositionChain(PayloadReader& in) : in_(in) {}
    std::size_t nextBytes() const { return first_ ? field::kPositionBytes : kCompressedBytes; }
    Position next()
    {
        if (first_) {
            first_ = false;
            last_ = field::position(in_);
        } else {
            const std::uint16_t lat = in_.u16();
            const std::uint16_t lon = in_.u16();
            last_ = Position{decompress(lat, last_.lat_deg), decompress(lon, last_.lon_deg)};
        }
        return last_;
    }

  private:
    PayloadReader& in_;
    bool first_ = true;
    Position last_;
};

// What each position of a subtype carries, and where a bottom and top
// altitude pair sits (once per frame).
enum class PerPoint : std::uint8_t { Nothing, Radius, Altitude };
enum class Range : std::uint8_t { None, Before, After };
struct Shape {
    PerPoint perPoint = PerPoint::Nothing;
    Range range = Range::None;
    std::size_t minElements = 1;
};

// Indexed by subtype 1-9; 0 (text) has a layout of its own.
constexpr std::array<Shape, 10> kShapes{{
    {},                                    // 0 text
    {PerPoint::Nothing, Range::None, 2},   // 1 line
    {PerPoint::Nothing, Range::None, 2},   // 2 arrow
    {PerPoint::Nothing, Range::None, 3},   // 3 area
    {PerPoint::Nothing, Range::None, 3},   // 4 filled area
    {PerPoint::Radius, Range::None, 1},    // 5 circle
    {PerPoint::Radius, Range::None, 1},    // 6 filled circle
    {PerPoint::Altitude, Range::None, 2},  // 7 3D line
    {PerPoint::Nothing, Range::Before, 3}, // 8 3D area
    {PerPoint::Radius, Range::After, 1},   // 9 3D cylinder
}};

} // namespace

PayloadResult readLandmarks(const Payload& payload)
{
    PayloadReader in(payload);
    if (!in.has(2)) return NeedBytes{2};
    Landmarks l;
    const std::uint8_t head = in.u8();
    const int ttlSteps = ((head >> 4) & 0x7) + 1;
    l.ttl_min = ttlSteps * 10 * ((head & 0x80) != 0 ? 6 : 1);
    l.subtype = head & 0x0F;
    const std::uint8_t layer = in.u8();
    l.layer = layer & 0x0F;
    std::size_t headerBytes = 2;
    if ((layer & 0x10) != 0) {
        headerBytes = 3;
        if (!in.has(1)) return NeedBytes{headerBytes};
        l.wind_sectors = in.u8();
    }
    if (l.subtype > 9) return Body{l};

    PositionChain chain(in);
    if (l.subtype == landmark::kText) {
        if (!in.has(field::kPositionBytes)) return NeedBytes{headerBytes + field::kPositionBytes};
        l.elements.push_back(LandmarkElement{chain.next(), {}, {}, {}});
        l.text = in.textToNul();
        return Body{l};
    }

    const Shape& shape = kShapes[l.subtype];
    const std::size_t pointBytes = shape.perPoint == PerPoint::Nothing ? 0 : 1;
    const std::size_t rangeBytes = shape.range == Range::None ? 0 : 2;
    const std::size_t needed = headerBytes + rangeBytes + field::kPositionBytes + pointBytes +
                               (shape.minElements - 1) * (kCompressedBytes + pointBytes);
    if (!in.has(needed - headerBytes)) return NeedBytes{needed};

    std::optional<int> bottom;
    std::optional<int> top;
    if (shape.range == Range::Before) {
        bottom = altitudeM(in.s8());
        top = altitudeM(in.s8());
    }
    const std::size_t after = shape.range == Range::After ? 2 : 0;
    while (in.has(chain.nextBytes() + pointBytes + after)) {
        LandmarkElement element;
        element.position = chain.next();
        if (shape.perPoint == PerPoint::Radius) element.radius_m = radiusM(in.u8());
        if (shape.perPoint == PerPoint::Altitude) element.alt_m = altitudeM(in.s8());
        l.elements.push_back(element);
    }
    if (shape.range == Range::After) {
        bottom = altitudeM(in.s8());
        top = altitudeM(in.s8());
    }
    if (bottom) {
        for (LandmarkElement& element : l.elements) {
            element.alt_m = bottom;
            element.alt_top_m = top;
        }
    }
    return Body{l};
}

} // namespace tarvo::fanet
