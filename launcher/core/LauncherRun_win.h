#pragma once

#include <windows.h>

class LoginPageObserver;

// Everything of the entry point but the entry itself: COM, the common controls, the window
// library and the browser-control host class set up, the window created and its message
// loop run, all torn down again. The result is the process exit code. `observer` may be
// null.
int RunLauncher(HINSTANCE instance, int showCommand, LoginPageObserver* observer);
