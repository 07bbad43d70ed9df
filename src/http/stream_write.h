#pragma once

#include <asio.hpp>

#include <cstddef>
#include <utility>
#include <vector>

#include "http/stream_queue.h"

namespace tarvo::http {

// Hands the next events of `queue` (at most `maxEvents`, `maxBytes`) to one
// asynchronous write on `socket`, kept in `pending` until it is done, then
// calls `done(error, bytesWritten)`; `done` keeps the connection (and so
// `pending` and `writing`) alive. Nothing while `writing` or when nothing
// waits. The one writer of a client's queue: the map's streams, the flight
// apps' feeds.
template <class Socket, class Done>
void writeQueued(Socket& socket, StreamQueue& queue, std::vector<Event>& pending, bool& writing,
                 std::size_t maxEvents, std::size_t maxBytes, Done done)
{
    if (writing) return;
    pending = queue.take(maxEvents, maxBytes);
    if (pending.empty()) return;
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(pending.size());
    for (const Event& event : pending)
        buffers.push_back(asio::buffer(*event));
    writing = true;
    asio::async_write(socket, buffers,
                      [&pending, &writing, done = std::move(done)](const asio::error_code& ec,
                                                                   std::size_t written) mutable {
                          writing = false;
                          pending.clear();
                          done(ec, written);
                      });
}

} // namespace tarvo::http
