#include "run/display_output.h"

namespace tarvo::run {

void setBinaryMode(std::FILE*)
{
    // POSIX streams have no text mode.
}

void prepareStandardOutput(OutputMode) {}

void prepareStandardError() {}

} // namespace tarvo::run
