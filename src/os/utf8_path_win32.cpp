#include <cerrno>
#include <climits>
#include <optional>

#include <windows.h>

#include <shellapi.h>

#include "os/utf8_path.h"

namespace tarvo::os {

namespace {

// Strict: MB_ERR_INVALID_CHARS refuses what is not UTF-8 rather than
// putting U+FFFD in the name, which could open or create another file.
std::optional<std::wstring> wideFromUtf8(std::string_view utf8)
{
    if (utf8.empty()) return std::wstring();
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const int length = static_cast<int>(utf8.size());
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), size) != size)
        return std::nullopt;
    return wide;
}

std::string utf8FromWide(std::wstring_view wide)
{
    if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX) / 3) return {};
    const int length = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

} // namespace

std::filesystem::path pathFromUtf8(std::string_view utf8, std::error_code& error)
{
    error.clear();
    if (utf8.find('\0') != std::string_view::npos) {
        error = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    std::optional<std::wstring> wide = wideFromUtf8(utf8);
    if (!wide) {
        error = std::make_error_code(std::errc::illegal_byte_sequence);
        return {};
    }
    return std::filesystem::path(std::move(*wide));
}

std::string utf8FromPath(const std::filesystem::path& path)
{
    return utf8FromWide(path.native());
}

std::FILE* openFile(const std::string& utf8Path, const char* mode)
{
    std::error_code error;
    const std::filesystem::path path = pathFromUtf8(utf8Path, error);
    const std::optional<std::wstring> wideMode = wideFromUtf8(mode);
    if (error || !wideMode) {
        errno = error == std::errc::illegal_byte_sequence ? EILSEQ : EINVAL;
        return nullptr;
    }
    return _wfopen(path.c_str(), wideMode->c_str());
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
    for (int i = 0; i < count; ++i)
        out.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return out;
}

} // namespace tarvo::os
