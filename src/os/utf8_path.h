#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarvo::os {

// The program keeps every path as UTF-8, as the command line and the
// settings file give it. These hand it to the system: on POSIX its bytes as
// they are; on Windows as UTF-16 to the wide-character calls, so that a name
// outside the ANSI code page opens too.

// `utf8` as a path for std::filesystem and the file streams. A name the
// system could not take whole gives an empty path and `error`: a NUL byte
// (invalid_argument), and on Windows text that is not UTF-8
// (illegal_byte_sequence). `error` is cleared otherwise.
std::filesystem::path pathFromUtf8(std::string_view utf8, std::error_code& error);

// The inverse, for a name read from the system (a folder's listing). On
// Windows a UTF-16 unit without its pair becomes U+FFFD.
std::string utf8FromPath(const std::filesystem::path& path);

// std::fopen of a UTF-8 path: nullptr with errno EILSEQ for a name that is
// not UTF-8 (Windows), EINVAL for one with a NUL byte.
std::FILE* openFile(const std::string& utf8Path, const char* mode);

// The command line's arguments as UTF-8. POSIX: argv as it is (UTF-8 where
// the locale is). Windows: read again from the wide command line, since
// argv holds only the ANSI code page's approximation of the text typed.
std::vector<std::string> utf8Arguments(int argc, char** argv);

} // namespace tarvo::os
