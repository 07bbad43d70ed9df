#include "os/utf8_path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using tarvo::os::openFile;
using tarvo::os::pathFromUtf8;
using tarvo::os::utf8FromPath;

// Names in scripts outside every 8-bit code page, and the UTF-16 Windows gets.
struct Name {
    const char* utf8;
    const wchar_t* utf16;
};
const Name names[] = {
    {"plain.log", L"plain.log"},
    {"\xD0\x9F\xD0\xB8\xD0\xBB\xD0\xBE\xD1\x82", L"\u041F\u0438\u043B\u043E\u0442"}, // Cyrillic
    {"\xE9\xA3\x9E\xE8\xA1\x8C \xE2\x9C\x88", L"\u98DE\u884C \u2708"},               // CJK, a symbol
    {"\xF0\x9F\x9B\xA9.jsonl", L"\U0001F6E9.jsonl"},                                 // a surrogate pair
    {"caf\xC3\xA9", L"caf\u00E9"},
};

TEST(Utf8Path, NamesConvertBothWaysWhole)
{
    for (const Name& name : names) {
        std::error_code error = std::make_error_code(std::errc::io_error);
        const fs::path path = pathFromUtf8(name.utf8, error);
        EXPECT_FALSE(error) << name.utf8;
#ifdef _WIN32
        EXPECT_EQ(path.native(), name.utf16) << name.utf8;
#else
        EXPECT_EQ(path.native(), name.utf8);
#endif
        EXPECT_EQ(utf8FromPath(path), name.utf8);
    }
}

// What is not UTF-8 is refused on Windows, never cut short or replaced (which
// could open another file); POSIX takes a name's bytes as they are.
TEST(Utf8Path, TextThatIsNotUtf8)
{
    const std::string bad[] = {
        "a\x80z",            // a stray continuation byte
        "a\xD0",             // cut short at the end
        "a\xE2\x9C z",       // cut short in the middle
        "a\xC0\xAF",         // an overlong '/'
        "a\xED\xA0\x80",     // a surrogate
        "a\xF4\x90\x80\x80", // past U+10FFFF
        "a\xFF",
    };
    for (const std::string& text : bad) {
        std::error_code error;
        const fs::path path = pathFromUtf8(text, error);
        errno = 0;
        std::FILE* file = openFile(text, "rb");
#ifdef _WIN32
        EXPECT_EQ(error, std::errc::illegal_byte_sequence) << text;
        EXPECT_TRUE(path.empty()) << text;
        EXPECT_EQ(file, nullptr) << text;
        EXPECT_EQ(errno, EILSEQ) << text;
#else
        EXPECT_FALSE(error) << text;
        EXPECT_EQ(path.native(), text);
        EXPECT_EQ(file, nullptr) << text; // no such file
        EXPECT_EQ(errno, ENOENT) << text;
#endif
        if (file != nullptr) std::fclose(file);
    }
}

TEST(Utf8Path, NulByteIsRefusedNotCut)
{
    const std::string text("x.log\0.tmp", 10);
    std::error_code error;
    EXPECT_TRUE(pathFromUtf8(text, error).empty());
    EXPECT_EQ(error, std::errc::invalid_argument);
    errno = 0;
    EXPECT_EQ(openFile(text, "wb"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(fs::exists("x.log"));
}

// Files at such names are written, read back, found in their folder's
// listing under the same UTF-8 name, and removed.
TEST(Utf8Path, FilesAtUnicodeNames)
{
    std::error_code error;
    const std::string folder = utf8FromPath(fs::temp_directory_path()) + "/tarvo-os-test-" +
                               "\xD0\x9F\xD0\xB8\xD0\xBB\xD0\xBE\xD1\x82 \xE2\x9C\x88 \xE9\xA3\x9E";
    const fs::path folderPath = pathFromUtf8(folder, error);
    ASSERT_FALSE(error);
    fs::remove_all(folderPath, error);
    ASSERT_TRUE(fs::create_directories(folderPath, error)) << error.message();

    std::set<std::string> written;
    for (const Name& name : names) {
        const std::string path = folder + "/" + name.utf8;
        std::FILE* out = openFile(path, "wb");
        ASSERT_NE(out, nullptr) << path << ": " << errno;
        std::fputs(name.utf8, out);
        std::fclose(out);
        written.insert(name.utf8);

        std::FILE* in = openFile(path, "rb");
        ASSERT_NE(in, nullptr) << path;
        char back[64] = {};
        const std::size_t n = std::fread(back, 1, sizeof back - 1, in);
        std::fclose(in);
        EXPECT_EQ(std::string(back, n), name.utf8);
    }
    std::set<std::string> listed;
    for (const fs::directory_entry& entry : fs::directory_iterator(folderPath))
        listed.insert(utf8FromPath(entry.path().filename()));
    EXPECT_EQ(listed, written);

    EXPECT_EQ(fs::remove_all(folderPath, error), std::size(names) + 1) << error.message();
}

} // namespace
