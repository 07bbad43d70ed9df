#include "tarvo-cli/display_output.h"

namespace tarvo::cli {

void setBinaryMode(std::FILE*)
{
    // POSIX streams have no text mode.
}

void prepareStandardOutput(OutputMode) {}

void prepareStandardError() {}

} // namespace tarvo::cli
