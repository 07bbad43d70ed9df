#include "fanet/record.h"

#include <array>

namespace tarvo::fanet {

std::string_view aircraftName(AircraftType type)
{
    static constexpr std::array<std::string_view, 8> names{"other",  "paraglider", "hangglider", "balloon",
                                                           "glider", "powered",    "helicopter", "uav"};
    const auto index = static_cast<std::size_t>(type);
    return index < names.size() ? names[index] : "other";
}

namespace {

// Each ground state's words, indexed by state: its JSON name and its label
// for a narrow column. Undefined states have none.
struct GroundWords {
    std::string_view name;
    std::string_view label;
};
constexpr std::array<GroundWords, 16> kGroundWords{{
    {"other", ""},
    {"walking", "walking"},
    {"vehicle", "vehicle"},
    {"bike", "bike"},
    {"boat", "boat"},
    {},
    {},
    {},
    {"need_ride", "need ride"},
    {"landed_well", "landed well"},
    {},
    {},
    // Calls for help stand out.
    {"need_technical_support", "TECH HELP"},
    {"need_medical_help", "MEDICAL"},
    {"distress", "DISTRESS"},
    {"distress_auto", "DISTRESS(A)"},
}};

} // namespace

std::string_view groundStateName(std::uint8_t state)
{
    const std::string_view name = state < kGroundWords.size() ? kGroundWords[state].name : "";
    return name.empty() ? "other" : name;
}

std::string_view groundStateLabel(std::uint8_t state)
{
    const std::string_view label = state < kGroundWords.size() ? kGroundWords[state].label : "";
    return label.empty() ? "on ground" : label;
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
