#pragma once

#include <windows.h>

namespace tarvo {

// Registers "CtlColorClass", the class that the dialog template names: the
// system's dialog class with our module instance, icon and name, and
// everything else (window procedure, extra bytes, cursor, background) as the
// system has it. False when the system's class cannot be read or the copy
// cannot be registered.
bool registerWindowClass(HINSTANCE instance);

} // namespace tarvo
