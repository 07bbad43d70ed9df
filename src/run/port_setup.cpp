#include "run/port_setup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "os/utf8_path.h"
#include "serial/open_failure_text.h"
#include "serial/port_user.h"

namespace tarvo::run {

void StderrReporter::report(const serial::OpenFailure& failure, const std::string& systemReason)
{
    missing_ = &failure == &serial::portNotFound || std::string(failure.title) == serial::portNotFound.title;
    if (quiet_) return;
    std::cerr << "tarvo-cli: " << port_ << ": " << failure.title << '\n'
              << failure.text << '\n'
              << "System: " << systemReason << '\n';
}

void StderrReporter::reportErrno(const serial::OpenFailure&, serial::OpenStep step, int error)
{
    missing_ = step == serial::OpenStep::Open && serial::portIsMissing(error);
    if (quiet_) return;
    serial::PortOpenFacts facts;
    facts.port = port_;
    facts.step = step;
    facts.error = error;
    facts.reason = std::strerror(error);
    if (step == serial::OpenStep::Open && (error == EBUSY || error == EWOULDBLOCK || error == EAGAIN))
        facts.holder = serial::findPortHolder(port_);
    if (step == serial::OpenStep::Open && (error == EACCES || error == EPERM))
        facts.permissions = serial::portPermissions(port_);
    std::cerr << "tarvo-cli: " << serial::describeOpenFailure(facts) << std::endl;
}

bool createLog(const std::string& path)
{
    std::FILE* created = os::openFile(path, "wb");
    if (created == nullptr) {
        std::cerr << "tarvo-cli: cannot create log '" << path << "': " << std::strerror(errno) << '\n';
        return false;
    }
    std::fclose(created);
    return true;
}

} // namespace tarvo::run
