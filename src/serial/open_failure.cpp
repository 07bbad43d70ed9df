#include "serial/open_failure.h"

#include <cstring>

namespace tarvo::serial {

void OpenFailureReporter::reportErrno(const OpenFailure& failure, OpenStep, int error)
{
    report(failure, std::strerror(error));
}

OpenFailure openFailureForError(unsigned long code)
{
    // The Win32 codes ERROR_FILE_NOT_FOUND and ERROR_ACCESS_DENIED; the POSIX
    // link maps its errno values onto the same two.
    constexpr unsigned long fileNotFound = 2;
    constexpr unsigned long accessDenied = 5;
    if (code == fileNotFound) return portNotFound;
    if (code == accessDenied) return portAccessDenied;
    return portOpenError;
}

} // namespace tarvo::serial
