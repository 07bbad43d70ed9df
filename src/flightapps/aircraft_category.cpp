#include "flightapps/aircraft_category.h"

#include <cstdio>

namespace tarvo::flightapps {

char flarmAircraftType(fanet::AircraftType type)
{
    switch (type) {
    case fanet::AircraftType::Paraglider:
        return '7';
    case fanet::AircraftType::Hangglider:
        return '6';
    case fanet::AircraftType::Balloon:
        return 'B';
    case fanet::AircraftType::Glider:
        return '1';
    case fanet::AircraftType::Powered:
        return '8';
    case fanet::AircraftType::Helicopter:
        return '3';
    case fanet::AircraftType::Uav:
        return 'D';
    case fanet::AircraftType::Other:
        break;
    }
    // A: unknown in every edition of the data port description; 0 meant
    // unknown in the early ones and is reserved in the current one.
    return 'A';
}

std::uint8_t gdl90Emitter(fanet::AircraftType type)
{
    switch (type) {
    case fanet::AircraftType::Paraglider:
    case fanet::AircraftType::Hangglider:
        return 12; // ultralight, hang glider, paraglider
    case fanet::AircraftType::Balloon:
        return 10; // lighter than air
    case fanet::AircraftType::Glider:
        return 9; // glider, sailplane
    case fanet::AircraftType::Powered:
        return 1; // light
    case fanet::AircraftType::Helicopter:
        return 7; // rotorcraft
    case fanet::AircraftType::Uav:
        return 14; // unmanned
    case fanet::AircraftType::Other:
        break;
    }
    return 0; // no information
}

namespace {

// Windows-1252 0xC0 to 0xFF without their accents; '.' where no letter fits.
constexpr std::string_view latinLetters = "AAAAAAACEEEEIIIIDNOOOOO.OUUUUY.SAAAAAAACEEEEIIIIDNOOOOO.OUUUUY.Y";

} // namespace

std::array<char, 8> callSign(std::string_view name, std::uint32_t address)
{
    std::array<char, 8> out{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::size_t n = 0;
    for (const char raw : name) {
        if (n == out.size()) break;
        const auto byte = static_cast<unsigned char>(raw);
        char c = '.';
        if (byte >= 'a' && byte <= 'z')
            c = static_cast<char>(byte - 'a' + 'A');
        else if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
            c = static_cast<char>(byte);
        else if (byte >= 0xC0)
            c = latinLetters[byte - 0xC0];
        if (c != '.') out[n++] = c;
    }
    if (n == 0) {
        std::array<char, 9> text{};
        std::snprintf(text.data(), text.size(), "FN%06X", static_cast<unsigned>(address & 0xFFFFFFu));
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = text[i];
    }
    return out;
}

} // namespace tarvo::flightapps
