/*
 * POSIX build: the listening socket sets the reuse-address option before binding.
 */
#include "http/listen_socket.h"

namespace tarvo::http {

bool reuseListenAddress()
{
    return true;
}

} // namespace tarvo::http
