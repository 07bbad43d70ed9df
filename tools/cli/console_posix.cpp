#include "tools/cli/display_output.h"

namespace tarvo::cli {

void setBinaryMode(std::FILE*)
{
    // POSIX streams have no text mode.
}

void prepareStandardOutput(OutputMode) {}

} // namespace tarvo::cli
