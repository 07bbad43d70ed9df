// The dialog tests' entry: the window class the template names is set up
// once for the whole process, as WinMain does.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include "tarvo/window_class.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    InitCommonControls();
    if (!tarvo::registerWindowClass(GetModuleHandleA(nullptr))) {
        std::fprintf(stderr, "cannot register the window class CtlColorClass\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
