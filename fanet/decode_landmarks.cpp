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
#include <cmath>

#include "fanet/payload_decoders.h"
#include "fanet/payload_fields.h"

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
    const double sub = fraction / 32767.0;
    double whole = std::round(reference);
    if (((static_cast<long long>(whole) & 1) != 0) != odd) whole += sub > reference - whole ? -1 : 1;
    return whole + sub;
}

double radiusM(std::uint8_t byte)
{
    return (byte & 0x7F) * 50.0 * ((byte & 0x80) != 0 ? 8 : 1);
}

int altitudeM(std::int8_t byte)
{
    return (byte + 109) * 25;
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

struct Shape {
    std::size_t extraBytes = 0;   // after each position: radius or altitude
    std::size_t sharedBefore = 0; // bottom and top before the positions
    std::size_t sharedAfter = 0;  // bottom and top after the positions
    std::size_t minElements = 1;
};

Shape shapeOf(std::uint8_t subtype)
{
    switch (subtype) {
    case 1:
    case 2:
        return {0, 0, 0, 2};
    case 3:
    case 4:
        return {0, 0, 0, 3};
    case 5:
    case 6:
        return {1, 0, 0, 1};
    case 7:
        return {1, 0, 0, 2};
    case 8:
        return {0, 2, 0, 3};
    case 9:
        return {1, 0, 2, 1};
    default:
        return {};
    }
}

} // namespace

PayloadResult decodeLandmarks(const Payload& payload)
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
    if (l.subtype == 0) {
        if (!in.has(field::kPositionBytes)) return NeedBytes{headerBytes + field::kPositionBytes};
        l.elements.push_back(LandmarkElement{chain.next(), {}, {}, {}});
        l.text = in.textToNul();
        return Body{l};
    }

    const Shape shape = shapeOf(l.subtype);
    const std::size_t shared = shape.sharedBefore + shape.sharedAfter;
    const std::size_t needed = headerBytes + shared + field::kPositionBytes + shape.extraBytes +
                               (shape.minElements - 1) * (kCompressedBytes + shape.extraBytes);
    if (!in.has(needed - headerBytes)) return NeedBytes{needed};

    std::optional<int> bottom;
    std::optional<int> top;
    if (shape.sharedBefore != 0) {
        bottom = altitudeM(in.s8());
        top = altitudeM(in.s8());
    }
    while (in.has(chain.nextBytes() + shape.extraBytes + shape.sharedAfter)) {
        LandmarkElement element;
        element.position = chain.next();
        if (l.subtype == 5 || l.subtype == 6 || l.subtype == 9) element.radius_m = radiusM(in.u8());
        if (l.subtype == 7) element.alt_m = altitudeM(in.s8());
        l.elements.push_back(element);
    }
    if (shape.sharedAfter != 0) {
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
