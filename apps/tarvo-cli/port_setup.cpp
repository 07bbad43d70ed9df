#include "tarvo-cli/port_setup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace tarvo::cli {

void StderrReporter::report(const OpenFailure& failure, const std::string& systemReason)
{
    std::cerr << "tarvo-cli: " << port_ << ": " << failure.title << '\n'
              << failure.text << '\n'
              << "System: " << systemReason << '\n';
}

bool createLog(const std::string& path)
{
    std::FILE* created = std::fopen(path.c_str(), "wb");
    if (created == nullptr) {
        std::cerr << "tarvo-cli: cannot create log '" << path << "': " << std::strerror(errno) << '\n';
        return false;
    }
    std::fclose(created);
    return true;
}

} // namespace tarvo::cli
