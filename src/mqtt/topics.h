#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo::mqtt {

// A station id names a receiver on the broker: tarvo/<station>/records and
// tarvo/<station>/status. 1 to 64 letters, digits, '.', '_' and '-': no
// topic separator or wildcard ('/', '+', '#'), and nothing that needs
// escaping on a terminal, in JSON or in a web page, since ids that come back
// from the broker are shown there.
inline constexpr std::size_t maxStationIdLength = 64;
bool isValidStationId(std::string_view id);
// Why `id` is not valid, for a message; empty when it is.
std::string stationIdProblem(std::string_view id);

std::string recordsTopic(std::string_view station);
std::string statusTopic(std::string_view station);

// The subscriptions of a merge: every station's, or those named.
inline constexpr std::string_view allRecordsTopic = "tarvo/+/records";
inline constexpr std::string_view allStatusTopic = "tarvo/+/status";

enum class TopicKind { Records, Status };
struct StationTopic {
    std::string station;
    TopicKind kind;
};
// tarvo/<station>/records or tarvo/<station>/status with a valid station id;
// nullopt for any other topic.
std::optional<StationTopic> parseStationTopic(std::string_view topic);

} // namespace tarvo::mqtt
