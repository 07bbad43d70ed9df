/*
 * Turns what is known of a failed open into the one line tarvo-cli prints. describeOpenFailure
 * sorts by step first: a failed settings read or write gets a fixed wording with the reason, and
 * only the open step is sorted further by errno. There it becomes a missing device, a refusal, a
 * port in use, a path that is not a device, or else the bare reason. inUse and refused add the
 * holder or the group advice when those facts were found, and fall back to general words when they
 * were not.
 */
#include "serial/open_failure_text.h"

#include <cerrno>

namespace tarvo::serial {

namespace {

std::string inUse(const PortOpenFacts& facts)
{
    std::string text = facts.port + ": in use";
    if (facts.holder) {
        text += " by process " + std::to_string(facts.holder->pid);
        if (!facts.holder->program.empty()) text += " (" + facts.holder->program + ")";
    } else {
        text += " by another program";
    }
    // flock's EWOULDBLOCK reads "Resource temporarily unavailable", which
    // says nothing here; TIOCEXCL's EBUSY says it well.
    if (facts.error == EBUSY) text += " (" + facts.reason + ")";
    return text + "; end that program or choose another port";
}

std::string refused(const PortOpenFacts& facts)
{
    std::string text = facts.port + ": cannot open: " + facts.reason;
    // With no permissions found, the user reads as the literal USER and the dialout advice is
    // given.
    const PortPermissions* p = facts.permissions ? &*facts.permissions : nullptr;
    const std::string user = p && !p->user.empty() ? p->user : "USER";
    // The group may read and write, so the user is only missing from it: group dialout gives "sudo
    // usermod -aG dialout" followed by the user.
    if (p && !p->group.empty() && p->groupMayReadWrite)
        return text + "; " + user + " is not in its group '" + p->group + "': sudo usermod -aG " + p->group +
               " " + user + ", then log in again (a service: restart it)";
    if (p && !p->group.empty())
        return text + "; only its owner may use it (group '" + p->group +
               "' may not read and write it): is it a serial port?";
    return text + "; a serial port is usually for the group 'dialout': sudo usermod -aG dialout " + user +
           ", then log in again";
}

} // namespace

bool portIsMissing(int error)
{
    return error == ENOENT || error == ENODEV || error == ENXIO;
}

std::string describeOpenFailure(const PortOpenFacts& facts)
{
    switch (facts.step) {
    case OpenStep::GetSettings:
        return facts.port + ": not a serial port (" + facts.reason + ")";
    case OpenStep::SetSettings:
        return facts.port + ": cannot set the line to 115200 bits/s 8N1: " + facts.reason;
    case OpenStep::Open:
        break;
    }
    // Tested before the access errors, so ENOENT, ENODEV and ENXIO all point to the plug and the
    // ports listing.
    if (portIsMissing(facts.error))
        return facts.port + ": cannot open: " + facts.reason +
               "; is the receiver plugged in? 'tarvo-cli ports' lists the serial ports that open";
    if (facts.error == EACCES || facts.error == EPERM) return refused(facts);
    if (facts.error == EBUSY || facts.error == EWOULDBLOCK || facts.error == EAGAIN) return inUse(facts);
    if (facts.error == EISDIR || facts.error == ENOTDIR)
        return facts.port + ": cannot open: " + facts.reason +
               "; a serial port is a device, such as /dev/ttyUSB0";
    return facts.port + ": cannot open: " + facts.reason;
}

} // namespace tarvo::serial
