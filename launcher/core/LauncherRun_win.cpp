/*
 * Sets up COM, the bar common controls, the window module and the ActiveX host class. It then runs
 * the launcher window on a message loop registered with the module, tears everything down in
 * reverse order, and returns the loop's exit code.
 */
#include "launcher/core/LauncherRun_win.h"

#include <commctrl.h>
#include <objbase.h>

#include "launcher/core/LauncherWindow_win.h"
#include "winlib/AxHost_win.h"
#include "winlib/MessageLoop_win.h"
#include "winlib/Module_win.h"

namespace {

int Run(int showCommand, LoginPageObserver* observer) {
  winlib::MessageLoop loop;
  winlib::AppModule::AddMessageLoop(&loop);
  // Stays 0 when the window cannot be created, so the process then exits with 0.
  int code = 0;
  {
    LauncherWindow window;
    window.SetLoginPageObserver(observer);
    if (window.CreateLauncherWindow()) {
      if (!window.EndsAfterStartup()) ::ShowWindow(window.Hwnd(), showCommand);
      code = loop.Run();
    }
    winlib::AppModule::RemoveMessageLoop();
  }
  return code;
}

}  // namespace

int RunLauncher(HINSTANCE instance, int showCommand, LoginPageObserver* observer) {
  ::CoInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&controls);
  winlib::AppModule::Init(instance);
  winlib::RegisterAxHostClass();
  int result = Run(showCommand, observer);
  winlib::AppModule::Term();
  ::CoUninitialize();
  return result;
}
