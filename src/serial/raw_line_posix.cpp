/*
 * Starts from cfmakeraw, sets 115200 for both directions, then clears and sets the listed flags;
 * every other field keeps what cfmakeraw left.
 */
#include "serial/raw_line_posix.h"

namespace tarvo::serial {

void applyRawLineSettings(termios& settings)
{
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B115200);
    ::cfsetospeed(&settings, B115200);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    settings.c_iflag |= IGNBRK;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
}

} // namespace tarvo::serial
