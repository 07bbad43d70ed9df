#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "http/request.h"

namespace tarvo::http {

// The routes answered from the station's history (its store): coverage,
// the day's logbook, the positions of a period (docs/http.md). Reading the
// store takes longer than the server's thread may be held, so the answer
// comes from elsewhere, later.
inline bool isHistoryPath(std::string_view path)
{
    return path == "/api/coverage" || path == "/api/logbook" || path == "/api/history";
}

// A JSON answer to one of them.
struct HistoryAnswer {
    int status = 200;
    std::string body;
};

// Called once with the answer, from any thread, while the server runs.
using HistoryReply = std::function<void(HistoryAnswer)>;
// Takes a GET of a history path (its path and query) and answers it through
// `reply`, from a thread of its own; called on the server's thread. Every
// request taken is answered, before the server stops: a reply dropped
// unanswered would let go of the connection off the server's thread.
using HistoryHandler = std::function<void(const Request&, HistoryReply reply)>;

// What a run without a store answers them: 404 with the reason as JSON.
inline constexpr std::string_view noHistoryJson =
    R"({"error":"this run keeps no history: start it with --store FILE"})";

} // namespace tarvo::http
