#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include "run/display_output.h"

namespace tarvo::run {

void setBinaryMode(std::FILE* stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

void prepareStandardOutput(OutputMode mode)
{
    setBinaryMode(stdout);
    if (mode == OutputMode::Text) SetConsoleOutputCP(CP_UTF8); // harmless when not a console
}

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr || count != argc) {
        if (wide != nullptr) LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        text.resize(text.size() - 1); // the terminating NUL
        out.push_back(std::move(text));
    }
    LocalFree(wide);
    return out;
}

} // namespace tarvo::run
