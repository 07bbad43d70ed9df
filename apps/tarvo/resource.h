#pragma once

// Resource identifiers, shared by tarvo.rc and the C++ code.
#define IDD_MAIN 1001
#define IDI_APP 2001
#define IDC_START_STOP 4001
#define IDC_CLEAR 4002
#define IDC_PORT 4003
#define IDC_TRAFFIC 4004
