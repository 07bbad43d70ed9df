#include "serial/line_settings_win32.h"

namespace tarvo::serial {

void applyLineSettings(DCB& dcb)
{
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;

    dcb.fBinary = TRUE;                   // the only mode Windows supports
    dcb.fOutxCtsFlow = FALSE;             // output does not wait for CTS
    dcb.fOutxDsrFlow = FALSE;             // nor for DSR
    dcb.fDtrControl = DTR_CONTROL_ENABLE; // DTR raised while open
    dcb.fDsrSensitivity = FALSE;          // take bytes whatever DSR says
    dcb.fOutX = FALSE;                    // no XON/XOFF on output
    dcb.fInX = FALSE;                     // nor on input
    dcb.fNull = FALSE;                    // deliver zero bytes, do not drop them
    dcb.fRtsControl = RTS_CONTROL_ENABLE; // RTS raised while open
    dcb.fAbortOnError = FALSE;            // a line error does not stop reads and writes
    // fParity, fTXContinueOnXoff, fErrorChar and fDummy2 stay as read.
}

COMMTIMEOUTS linkTimeouts()
{
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD; // with both totals 0: return at once
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 1000; // milliseconds for a whole write
    return timeouts;
}

} // namespace tarvo::serial
