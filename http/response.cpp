/*
 * Builds the heads and bodies that the server sends. answer routes a parsed request to the
 * snapshot JSON, to an event-stream head, to a built-in asset, or to a short text error. Every
 * head comes from responseHead, so every answer carries the same security headers and "Connection:
 * close". A Reply's body is a view: it points into the shared string held in keep or into an
 * asset's body, and the connection keeps the Reply until the write completes.
 */
#include "http/response.h"

#include "http/assets.h"

namespace tarvo::http {

std::string_view statusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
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
    // The stream head passes no length, so its body ends only when the connection closes.
    if (length != nullptr) head += "Content-Length: " + std::to_string(*length) + "\r\n";
    head += "Cache-Control: ";
    head += cacheControl;
    head += "\r\nContent-Security-Policy: ";
    head += contentSecurityPolicy;
    head += "\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
    // Each extra header must end in CRLF, for example "Allow: GET, HEAD\r\n", or it would merge
    // into the Connection line.
    head += extraHeaders;
    head += "Connection: close\r\n\r\n";
    return head;
}

namespace {

Reply textReply(int status, std::string_view extraHeaders = {})
{
    Reply reply;
    // The body lives on the heap behind a shared_ptr, so the view in reply.body stays valid when
    // the Reply is moved. A short string held inline by value could change address on a move.
    auto body =
        std::make_shared<std::string>(std::to_string(status) + " " + std::string(statusText(status)) + "\n");
    const std::size_t length = body->size();
    reply.head = responseHead(status, "text/plain; charset=utf-8", "no-store", &length, extraHeaders);
    reply.body = *body;
    reply.keep = std::move(body);
    return reply;
}

} // namespace

Reply errorReply(int status)
{
    return textReply(status);
}

Reply answer(const Request& request, const std::shared_ptr<const std::string>& snapshot)
{
    const bool head = request.method == "HEAD";
    if (request.method != "GET" && !head) return textReply(405, "Allow: GET, HEAD\r\n");

    Reply reply;
    if (request.path == "/api/snapshot") {
        // "{}" answers until the first snapshot is published.
        static const auto empty = std::make_shared<const std::string>("{}");
        // Sharing the pointer keeps these bytes alive even if publishSnapshot replaces the
        // snapshot during the write.
        reply.keep = snapshot ? snapshot : empty;
        reply.body = *reply.keep;
        const std::size_t length = reply.body.size();
        reply.head = responseHead(200, "application/json", "no-store", &length);
    } else if (request.path == "/api/stream") {
        reply.head = responseHead(200, "text/event-stream", "no-store", nullptr);
        // A HEAD request gets the stream head but not the stream: stream stays false, so the
        // connection finishes like any other answer.
        reply.stream = !head;
    } else if (const Asset* asset = findAsset(request.path)) {
        reply.body = asset->body;
        const std::size_t length = reply.body.size();
        reply.head = responseHead(200, asset->contentType, "no-cache", &length);
    } else {
        // For HEAD, only the 404 head is kept; its Content-Length still counts the text body that
        // a GET would get.
        return head ? Reply{textReply(404).head, {}, {}, false} : textReply(404);
    }
    // HEAD keeps the Content-Length computed above while sending no body.
    if (head) reply.body = {};
    return reply;
}

} // namespace tarvo::http
