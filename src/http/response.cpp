#include "http/response.h"

#include "http/assets.h"
#include "http/history_route.h"

namespace tarvo::http {

std::string_view statusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 421:
        return "Misdirected Request";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

std::string responseHead(int status, std::string_view contentType, std::string_view cacheControl,
                         const std::size_t* length, std::string_view extraHeaders)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(statusText(status)) + "\r\n";
    head += "Content-Type: ";
    head += contentType;
    head += "\r\n";
    if (length != nullptr) head += "Content-Length: " + std::to_string(*length) + "\r\n";
    head += "Cache-Control: ";
    head += cacheControl;
    head += "\r\nContent-Security-Policy: ";
    head += contentSecurityPolicy;
    head += "\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
    head += extraHeaders;
    head += "Connection: close\r\n\r\n";
    return head;
}

namespace {

Reply textReply(int status, std::string_view extraHeaders = {})
{
    Reply reply;
    auto body =
        std::make_shared<std::string>(std::to_string(status) + " " + std::string(statusText(status)) + "\n");
    const std::size_t length = body->size();
    reply.head = responseHead(status, "text/plain; charset=utf-8", "no-store", &length, extraHeaders);
    reply.body = *body;
    reply.keep = std::move(body);
    return reply;
}

} // namespace

Reply bodyReply(int status, std::string_view contentType, std::string body, std::string_view extraHeaders)
{
    Reply reply;
    auto kept = std::make_shared<std::string>(std::move(body));
    const std::size_t length = kept->size();
    reply.head = responseHead(status, contentType, "no-store", &length, extraHeaders);
    reply.body = *kept;
    reply.keep = std::move(kept);
    return reply;
}

Reply errorReply(int status)
{
    return textReply(status);
}

Reply answer(const Request& request, const std::shared_ptr<const std::string>& snapshot)
{
    const bool head = request.method == "HEAD";
    Reply reply;
    if (request.method != "GET" && !head) {
        reply = textReply(405, "Allow: GET, HEAD\r\n");
    } else if (request.lengthUnknown) {
        reply = textReply(411);
    } else if (request.contentLength > 0) {
        reply = textReply(413);
    } else if (request.path == "/api/snapshot") {
        static const auto empty = std::make_shared<const std::string>("{}");
        reply.keep = snapshot ? snapshot : empty;
        reply.body = *reply.keep;
        const std::size_t length = reply.body.size();
        reply.head = responseHead(200, "application/json", "no-store", &length);
    } else if (request.path == "/api/stream") {
        reply.head = responseHead(200, "text/event-stream", "no-store", nullptr);
        reply.stream = !head;
    } else if (isHistoryPath(request.path)) {
        reply = bodyReply(404, "application/json", std::string(noHistoryJson));
    } else if (const Asset* asset = findAsset(request.path)) {
        reply.body = asset->body;
        const std::size_t length = reply.body.size();
        reply.head = responseHead(200, asset->contentType, "no-cache", &length);
    } else {
        reply = textReply(404);
    }
    // The head alone, Content-Length still that of the body a GET gets.
    if (head) reply.body = {};
    return reply;
}

Reply documentReply(const Request& request, std::string_view contentType,
                    const std::shared_ptr<const std::string>& body)
{
    const bool head = request.method == "HEAD";
    if (request.method != "GET" && !head) return textReply(405, "Allow: GET, HEAD\r\n");
    if (request.lengthUnknown) return textReply(411);
    if (request.contentLength > 0) return textReply(413);
    Reply reply;
    reply.keep = body;
    const std::size_t length = body->size();
    reply.head = responseHead(200, contentType, "no-store", &length);
    if (!head) reply.body = *reply.keep;
    return reply;
}

Reply respond(std::string_view head, const HostCheck& hosts,
              const std::shared_ptr<const std::string>& snapshot, const DocumentLookup& documents)
{
    return respond(parseRequestHead(head), hosts, snapshot, documents);
}

Reply respond(const std::optional<Request>& request, const HostCheck& hosts,
              const std::shared_ptr<const std::string>& snapshot, const DocumentLookup& documents)
{
    if (!request) return textReply(400);
    Reply reply;
    const auto authority = parseAuthority(request->authority);
    if (!authority) {
        reply = textReply(400);
    } else if (!hosts.allows(*authority)) {
        reply = textReply(421);
    } else if (auto document = documents ? documents(request->path) : std::nullopt) {
        reply = documentReply(*request, document->contentType, document->body);
    } else {
        reply = answer(*request, snapshot);
    }
    // HEAD gets the head alone, whatever the answer.
    if (request->method == "HEAD") reply.body = {};
    return reply;
}

} // namespace tarvo::http
