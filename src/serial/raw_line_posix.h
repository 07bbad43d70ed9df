#pragma once

#include <termios.h>

namespace tarvo::serial {

// The serial line of a FANET receiver on a terminal device, for both of its
// ends (the link and the simulated receiver): raw bytes at 115200 bits per
// second, 8 data bits, no parity, one stop bit, no hardware or software flow
// control, receiver on, modem lines ignored, breaks ignored. Reads are for
// O_NONBLOCK descriptors: VMIN 1, so an empty queue reads as EAGAIN and a read
// of 0 bytes can only mean the device hung up (VMIN 0 would read 0 for both).
void applyRawLineSettings(termios& settings);

} // namespace tarvo::serial
