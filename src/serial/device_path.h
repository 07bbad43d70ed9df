#pragma once

#include <string>

namespace tarvo::serial {

// The name to open a Windows serial port by. A bare device name ("COM3",
// "COM12", "CNCA0") opens in the \\.\ device namespace, the only form in
// which COM10 and above open; a name with a path in it ("\\.\COM3", "C:\x",
// "/dev/ttyS0" under Wine) is used as given. Portable, so the rule is tested
// on every platform; the link and the simulated receiver both use it.
std::string windowsDevicePath(const std::string& name);

} // namespace tarvo::serial
