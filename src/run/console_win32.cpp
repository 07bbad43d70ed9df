#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "run/display_output.h"

namespace tarvo::run {

namespace {

UINT consoleCodePageBefore = 0;

void restoreConsoleCodePage()
{
    SetConsoleOutputCP(consoleCodePageBefore);
}

} // namespace

void setBinaryMode(std::FILE* stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

void prepareStandardOutput(OutputMode mode)
{
    setBinaryMode(stdout);
    if (mode == OutputMode::Text) SetConsoleOutputCP(CP_UTF8); // harmless when not a console
}

void prepareStandardError()
{
    // Messages name paths in UTF-8; a console shows them in its output code
    // page, which belongs to the console and outlives the program.
    DWORD mode = 0;
    if (consoleCodePageBefore != 0 || !GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode)) return;
    consoleCodePageBefore = GetConsoleOutputCP();
    if (consoleCodePageBefore == 0 || consoleCodePageBefore == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8))
        return;
    std::atexit(restoreConsoleCodePage);
}

} // namespace tarvo::run
