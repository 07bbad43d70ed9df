#include "mqtt/topics.h"

namespace tarvo::mqtt {

namespace {

bool isIdCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

} // namespace

bool isValidStationId(std::string_view id)
{
    if (id.empty() || id.size() > maxStationIdLength) return false;
    for (const char c : id)
        if (!isIdCharacter(c)) return false;
    return true;
}

std::string stationIdProblem(std::string_view id)
{
    if (id.empty()) return "the station id is empty";
    if (id.size() > maxStationIdLength)
        return "the station id is longer than " + std::to_string(maxStationIdLength) + " characters";
    for (const char c : id) {
        if (isIdCharacter(c)) continue;
        std::string what;
        if (c == '/' || c == '+' || c == '#')
            what = std::string("'") + c + "', which MQTT topics reserve";
        else if (static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F)
            what = std::string("'") + c + "'";
        else
            what = "a space, a control or a character that is not ASCII";
        return "the station id holds " + what + "; use letters, digits, '.', '_' and '-'";
    }
    return {};
}

std::string recordsTopic(std::string_view station)
{
    return "tarvo/" + std::string(station) + "/records";
}

std::string statusTopic(std::string_view station)
{
    return "tarvo/" + std::string(station) + "/status";
}

std::optional<StationTopic> parseStationTopic(std::string_view topic)
{
    constexpr std::string_view prefix = "tarvo/";
    if (!topic.starts_with(prefix)) return std::nullopt;
    topic.remove_prefix(prefix.size());
    const std::size_t slash = topic.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view station = topic.substr(0, slash);
    const std::string_view kind = topic.substr(slash + 1);
    if (!isValidStationId(station)) return std::nullopt;
    if (kind == "records") return StationTopic{std::string(station), TopicKind::Records};
    if (kind == "status") return StationTopic{std::string(station), TopicKind::Status};
    return std::nullopt;
}

} // namespace tarvo::mqtt
