#include "tarvo-cli/display_output.h"

namespace tarvo::cli {

void setBinaryMode(std::FILE*)
{
    // POSIX streams have no text mode.
}

void prepareStandardOutput(OutputMode) {}

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace tarvo::cli
