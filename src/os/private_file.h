#pragma once

#include <string>
#include <string_view>

namespace tarvo::os {

// Writes `content` to a new file at `path` that only the user can read and
// write (mode 0600 on POSIX; on Windows the file takes the ACL of the folder
// it is in, the user's own in the profile or temp folder). What was at
// `path` is replaced, never followed if it is a link. False with the reason
// in `error`.
bool writePrivateFile(const std::string& path, std::string_view content, std::string& error);

} // namespace tarvo::os
