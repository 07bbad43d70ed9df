#include "http/send_gate.h"

#include <rapidjson/document.h>

#include <random>

#include "http/host_check.h"
#include "json/writer.h"

namespace tarvo::http {

namespace {

constexpr std::int64_t minuteMs = 60'000;

std::string errorJson(std::string_view reason)
{
    std::string out;
    json::Writer w(out);
    w.beginObject();
    w.key("error");
    w.string(reason);
    w.endObject();
    return out;
}

Reply refusal(int status, std::string_view reason, std::string_view extraHeaders = {})
{
    return bodyReply(status, "application/json", errorJson(reason), extraHeaders);
}

// `text` begins with `prefix` and has more after it, case aside.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() > prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The page's own origin is "http://" and the host it was loaded from: the
// request's authority, the port included.
bool ownOrigin(std::string_view origin, const Request& request)
{
    constexpr std::string_view scheme = "http://";
    if (!startsWithIgnoringCase(origin, scheme)) return false;
    const auto from = parseAuthority(origin.substr(scheme.size()));
    const auto to = parseAuthority(request.authority);
    return from && to && from->host == to->host && from->port == to->port;
}

} // namespace

bool sameToken(std::string_view given, std::string_view expected)
{
    // Every byte of the expected token is looked at whatever `given` holds:
    // the time tells an attacker its length at most.
    unsigned difference = given.size() == expected.size() ? 0u : 1u;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto g = static_cast<unsigned char>(i < given.size() ? given[i] : 0);
        difference |= static_cast<unsigned>(g ^ static_cast<unsigned char>(expected[i]));
    }
    return difference == 0 && !expected.empty();
}

std::string makeSendToken()
{
    // std::random_device draws from the system's cryptographic source in
    // the libraries Tarvo is built with: getrandom or /dev/urandom in
    // libstdc++ on Linux and macOS's libc++, rand_s (RtlGenRandom) in
    // mingw-w64's libstdc++. 8 draws of 32 bits: 256 bits, far beyond
    // guessing over HTTP.
    std::random_device source;
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        std::uint32_t word = source();
        for (int j = 0; j < 8; ++j) {
            token += digits[word & 0xFu];
            word >>= 4;
        }
    }
    return token;
}

SendGate::SendGate(Options options, SendHandler handler)
    : options_(std::move(options)), handler_(std::move(handler))
{
}

std::optional<Reply> SendGate::admit(const Request& request, std::int64_t nowMs)
{
    if (request.method != "POST")
        return bodyReply(405, "application/json", errorJson("only POST sends"), "Allow: POST\r\n");
    if (request.lengthUnknown) return refusal(411, "the body needs a Content-Length");
    if (request.contentLength > maxSendBody)
        return refusal(413, "the body is larger than " + std::to_string(maxSendBody) + " bytes");
    // A page of another site may make the browser post here; the browser
    // tells where it comes from.
    if (request.secFetchSite) {
        const std::string_view site = *request.secFetchSite;
        if (equalsIgnoringCase(site, "cross-site") || equalsIgnoringCase(site, "same-site"))
            return refusal(403, "not from this map's page");
    }
    if (request.origin && !ownOrigin(*request.origin, request))
        return refusal(403, "not from this map's page");
    constexpr std::string_view bearer = "bearer ";
    const std::string_view authorization =
        request.authorization ? *request.authorization : std::string_view{};
    const bool bearing = startsWithIgnoringCase(authorization, bearer);
    if (!bearing || !sameToken(authorization.substr(bearer.size()), options_.token))
        return refusal(401, "no token or a wrong one", "WWW-Authenticate: Bearer\r\n");
    while (!queuedAt_.empty() && nowMs - queuedAt_.front() >= minuteMs)
        queuedAt_.pop_front();
    if (queuedAt_.size() >= static_cast<std::size_t>(std::max(options_.perMinute, 0))) {
        const std::int64_t waitMs = queuedAt_.empty() ? minuteMs : queuedAt_.front() + minuteMs - nowMs;
        const std::int64_t seconds = std::max<std::int64_t>(1, (waitMs + 999) / 1000);
        return refusal(429,
                       "more than " + std::to_string(options_.perMinute) +
                           " messages a minute; try again in " + std::to_string(seconds) + " s",
                       "Retry-After: " + std::to_string(seconds) + "\r\n");
    }
    return std::nullopt;
}

Reply SendGate::finish(std::string_view body, std::int64_t nowMs)
{
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    if (document.HasParseError() || !document.IsObject())
        return refusal(400, "the body is not a JSON object");
    // Const iterators on both sides: one operator==, no reversed candidate.
    const rapidjson::Value& object = document;
    // RapidJSON keeps every member of a name given twice, and FindMember
    // takes the first; another reader would take the last. A body that
    // says two things is refused rather than read one way.
    for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m)
        for (auto n = object.MemberBegin(); n != m; ++n)
            if (n->name == m->name) {
                const std::string_view name(m->name.GetString(), m->name.GetStringLength());
                const bool known = name == "text" || name == "to" || name == "ack";
                return refusal(400, known ? "the body gives \"" + std::string(name) + "\" twice"
                                          : std::string("the body gives a member twice"));
            }
    SendRequest request;
    const auto text = object.FindMember("text");
    if (text == object.MemberEnd() || !text->value.IsString() || text->value.GetStringLength() == 0)
        return refusal(400, "\"text\" must be a string that is not empty");
    request.text.assign(text->value.GetString(), text->value.GetStringLength());
    const auto to = object.FindMember("to");
    if (to != object.MemberEnd() && !to->value.IsNull()) {
        if (!to->value.IsString()) return refusal(400, "\"to\" must be an address as MM:DDDD");
        const std::string_view address(to->value.GetString(), to->value.GetStringLength());
        if (!address.empty()) {
            request.to = fanet::parseAddress(address);
            if (!request.to) return refusal(400, "\"to\" must be an address as MM:DDDD");
        }
    }
    const auto ack = object.FindMember("ack");
    if (ack != object.MemberEnd()) {
        if (!ack->value.IsBool()) return refusal(400, "\"ack\" must be true or false");
        request.ack = ack->value.GetBool();
    }
    const SendOutcome outcome = handler_(request);
    if (!outcome.id) {
        if (!outcome.refusal.empty()) return refusal(400, outcome.refusal);
        return refusal(503, "the send queue is full; try again later");
    }
    queuedAt_.push_back(nowMs);
    return bodyReply(202, "application/json",
                     "{\"id\":" + std::to_string(*outcome.id) + ",\"outcome\":\"queued\"}");
}

} // namespace tarvo::http
