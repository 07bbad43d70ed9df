#include "run/display_output.h"

namespace tarvo::run {

void setBinaryMode(std::FILE*)
{
    // POSIX streams have no text mode.
}

void prepareStandardOutput(OutputMode) {}

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace tarvo::run
