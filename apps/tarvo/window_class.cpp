#include "tarvo/window_class.h"

#include "tarvo/resource.h"

namespace tarvo {

namespace {
// WC_DIALOG, the atom of the system's dialog class, spelled out so that it is
// the 8-bit name whatever UNICODE says.
const LPCSTR systemDialogClass = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(0x8002));
} // namespace

bool registerWindowClass(HINSTANCE instance)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (!GetClassInfoExA(nullptr, systemDialogClass, &windowClass)) {
        return false;
    }
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP));
    windowClass.lpszClassName = "CtlColorClass";
    return RegisterClassExA(&windowClass) != 0;
}

} // namespace tarvo
