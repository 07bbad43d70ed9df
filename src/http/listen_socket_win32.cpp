#include "http/listen_socket.h"

#include <cstdio>

namespace tarvo::http {

bool reuseListenAddress()
{
    return false;
}

std::size_t openFileLimit()
{
    const int streams = _getmaxstdio();
    return streams > 0 ? static_cast<std::size_t>(streams) : 512;
}

} // namespace tarvo::http
