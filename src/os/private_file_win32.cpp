#include "os/private_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/utf8_path.h"

namespace tarvo::os {

bool writePrivateFile(const std::string& path, std::string_view content, std::string& error)
{
    // The folder's ACL decides who reads it: the user's profile and temp
    // folders are the user's own.
    std::FILE* file = openFile(path, "wb");
    if (file == nullptr) {
        error = "cannot create '" + path + "': " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    if (std::fclose(file) != 0 || !written) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

} // namespace tarvo::os
