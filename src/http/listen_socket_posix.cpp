#include "http/listen_socket.h"

#include <sys/resource.h>

#include <limits>

namespace tarvo::http {

bool reuseListenAddress()
{
    return true;
}

std::size_t openFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(limit.rlim_cur);
}

} // namespace tarvo::http
