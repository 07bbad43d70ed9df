#include "weather/outcome.h"

#include <algorithm>
#include <cctype>

namespace tarvo::weather {

namespace {

// The first line of a body, trimmed, without control characters, short:
// what a service says is shown, never trusted.
std::string shortText(std::string_view body)
{
    std::string out;
    for (const char c : body.substr(0, body.find('\n'))) {
        if (out.size() >= 120) break;
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

bool containsWord(std::string_view text, std::string_view word)
{
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           }) != text.end();
}

// `"retry_after": 120` in a JSON body, or nullopt.
std::optional<long> retryAfterInBody(std::string_view body)
{
    const auto key = body.find("\"retry_after\"");
    if (key == std::string_view::npos) return std::nullopt;
    std::size_t i = key + 13;
    while (i < body.size() && (body[i] == ' ' || body[i] == ':' || body[i] == '"'))
        ++i;
    long value = 0;
    std::size_t digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i])) && digits < 9) {
        value = value * 10 + (body[i] - '0');
        ++i;
        ++digits;
    }
    return digits > 0 ? std::optional<long>(value) : std::nullopt;
}

} // namespace

Outcome judge(Service service, const Answer& answer)
{
    using Kind = Outcome::Kind;
    if (answer.status == 0) return {Kind::Failed, 0, answer.error};
    const std::string said = shortText(answer.body);
    const std::string status = "HTTP " + std::to_string(answer.status);
    const std::string text = said.empty() ? status : status + " " + said;
    if (answer.status == 429) {
        // A day at the most: a broken answer must not silence a station for ever.
        const long wait = std::clamp(
            retryAfterInBody(answer.body).value_or(answer.retryAfterHeader.value_or(0)), 0L, 86'400L);
        return {Kind::Limited, wait, text};
    }
    if (answer.status >= 500) return {Kind::Failed, 0, text};
    if (answer.status < 200 || answer.status >= 300) return {Kind::Refused, 0, text};
    switch (service) {
    case Service::WeatherUnderground:
        if (said != "success") return {Kind::Refused, 0, text};
        break;
    case Service::Windguru:
        if (containsWord(said, "error")) return {Kind::Refused, 0, text};
        break;
    case Service::Windy:
        break;
    }
    return {Kind::Sent, 0, text};
}

Outcome send(HttpClient& client, const Request& request)
{
    return judge(request.service, client.get(request));
}

} // namespace tarvo::weather
