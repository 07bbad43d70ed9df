/*
 * Finds out who holds a serial port and what its permissions are, for the wording of a failed
 * open. On Linux, findPortHolder stats the path and needs a character device. It then looks in
 * /proc/locks for an flock on that node and, only if there is none, walks each numeric /proc
 * entry's fd directory for a descriptor of the same device; the first match is returned. Elsewhere
 * findPortHolder returns nothing. portPermissions needs only a stat of the path. It gives the
 * effective user's name, the device's group name and whether that group has both the read and the
 * write bit.
 */
#include "serial/port_user.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#include <unistd.h>

namespace tarvo::serial {

#if defined(__linux__)
namespace {

std::string programOf(long pid)
{
    std::string name;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, name);
    return name;
}

// The process holding an flock on the device node (as the serial link takes
// one): /proc/locks names it by device and inode, whoever else has the
// device open too (a pseudo-terminal's maker does).
std::optional<PortHolder> lockHolder(const struct stat& node)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, where;
        long pid = 0;
        // A "->" after the number marks a waiter blocked on a lock; only FLOCK entries that hold
        // one are taken.
        if (!(fields >> number >> kind) || kind == "->" || kind != "FLOCK") continue;
        if (!(fields >> advisory >> mode >> pid >> where)) continue;
        unsigned devMajor = 0, devMinor = 0;
        unsigned long long inode = 0;
        // The location is major:minor:inode, the first two in hex: "00:1a:42" gives major 0, minor
        // 26, inode 42.
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &devMajor, &devMinor, &inode) != 3) continue;
        if (devMajor == major(node.st_dev) && devMinor == minor(node.st_dev) && inode == node.st_ino &&
            pid > 0)
            return PortHolder{pid, programOf(pid)};
    }
    return std::nullopt;
}

} // namespace
#endif

std::optional<PortHolder> findPortHolder([[maybe_unused]] const std::string& port)
{
#if defined(__linux__)
    struct stat device {};
    if (::stat(port.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return std::nullopt;
    if (auto holder = lockHolder(device)) return holder;
    // Any process with it open, then (one that takes no lock).
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return std::nullopt;
    std::optional<PortHolder> found;
    while (!found) {
        const dirent* entry = ::readdir(processes);
        if (entry == nullptr) break;
        char* end = nullptr;
        // Only all-digit names are processes; "self" parses to 0 and is skipped.
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        const std::string fds = std::string("/proc/") + entry->d_name + "/fd";
        DIR* descriptors = ::opendir(fds.c_str());
        if (descriptors == nullptr) continue; // gone, or not ours to see
        while (const dirent* fd = ::readdir(descriptors)) {
            struct stat open {};
            if (fd->d_name[0] == '.' || ::stat((fds + "/" + fd->d_name).c_str(), &open) != 0) continue;
            // Compares st_rdev, the device a node stands for, so another path to the same device
            // also counts.
            if (S_ISCHR(open.st_mode) && open.st_rdev == device.st_rdev) {
                found = PortHolder{pid, programOf(pid)};
                break;
            }
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
    return found;
#else
    return std::nullopt;
#endif
}

std::optional<PortPermissions> portPermissions(const std::string& port)
{
    struct stat device {};
    if (::stat(port.c_str(), &device) != 0) return std::nullopt;
    PortPermissions permissions;
    if (const passwd* user = ::getpwuid(::geteuid())) permissions.user = user->pw_name;
    if (const group* owner = ::getgrgid(device.st_gid)) permissions.group = owner->gr_name;
    // Both bits are needed: mode 0640 gives the group read only, so this is false.
    permissions.groupMayReadWrite = (device.st_mode & S_IRGRP) != 0 && (device.st_mode & S_IWGRP) != 0;
    return permissions;
}

} // namespace tarvo::serial
