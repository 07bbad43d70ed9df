#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "tools/cli/display_output.h"

namespace tarvo::cli {

void setBinaryMode(std::FILE* stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

void prepareStandardOutput(OutputMode mode)
{
    setBinaryMode(stdout);
    if (mode == OutputMode::Text) SetConsoleOutputCP(CP_UTF8); // harmless when not a console
}

} // namespace tarvo::cli
