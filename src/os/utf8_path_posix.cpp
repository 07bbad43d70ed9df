#include <cerrno>

#include "os/utf8_path.h"

namespace tarvo::os {

// The system takes bytes: nothing to convert, only a NUL would cut the name.

std::filesystem::path pathFromUtf8(std::string_view utf8, std::error_code& error)
{
    error.clear();
    if (utf8.find('\0') != std::string_view::npos) {
        error = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    return std::filesystem::path(std::string(utf8));
}

std::string utf8FromPath(const std::filesystem::path& path)
{
    return path.native();
}

std::FILE* openFile(const std::string& utf8Path, const char* mode)
{
    if (utf8Path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return nullptr;
    }
    return std::fopen(utf8Path.c_str(), mode);
}

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace tarvo::os
