#include <windows.h>

#include <commctrl.h>

#include "tarvo/main_dialog.h"
#include "tarvo/window_class.h"

// The command line and the show command are not used: the program takes no
// arguments and the dialog template makes the window visible.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    InitCommonControls();
    if (!tarvo::registerWindowClass(instance)) {
        return 0;
    }
    tarvo::MainDialog dialog{instance};
    return static_cast<int>(dialog.run());
}
