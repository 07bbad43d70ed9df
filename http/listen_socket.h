#pragma once

namespace tarvo::http {

// Whether a listening socket sets SO_REUSEADDR: on POSIX it lets a restarted
// server listen while old connections linger; on Windows it would let a
// second server take the same port, so it stays off there.
bool reuseListenAddress();

} // namespace tarvo::http
