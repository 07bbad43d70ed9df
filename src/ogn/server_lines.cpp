#include "ogn/server_lines.h"

namespace tarvo::ogn {

std::optional<LoginAnswer> parseLogresp(std::string_view line)
{
    constexpr std::string_view prefix = "# logresp ";
    if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
    line.remove_prefix(prefix.size());
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    line.remove_prefix(space + 1);
    LoginAnswer answer;
    // "unverified" also contains "verified": look at the word itself.
    const std::size_t end = line.find_first_of(", ");
    const std::string_view word = line.substr(0, end);
    answer.verified = word == "verified";
    constexpr std::string_view server = "server ";
    const std::size_t at = line.find(server);
    if (at != std::string_view::npos) answer.server = std::string(line.substr(at + server.size()));
    return answer;
}

} // namespace tarvo::ogn
