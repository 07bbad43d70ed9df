#pragma once

#include <cstddef>

namespace tarvo::http {

// Whether a listening socket sets SO_REUSEADDR: on POSIX it lets a restarted
// server listen while old connections linger; on Windows it would let a
// second server take the same port, so it stays off there.
bool reuseListenAddress();

// How many files the process may hold open, the server's sockets among them
// on POSIX (getrlimit's soft limit). On Windows sockets are not counted
// against the C runtime's streams, which the log needs; its limit of open
// streams is given, so the server keeps the same share of it.
std::size_t openFileLimit();

} // namespace tarvo::http
