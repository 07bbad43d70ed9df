/*
 * Windows build: the listening socket binds without setting the reuse-address option.
 */
#include "http/listen_socket.h"

namespace tarvo::http {

bool reuseListenAddress()
{
    return false;
}

} // namespace tarvo::http
