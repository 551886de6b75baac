/*
 * Windows entry point: runs the launcher with this instance, its show command and a null third
 * argument.
 */
#include <windows.h>

#include "launcher/core/LauncherRun_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  return RunLauncher(instance, showCommand, nullptr);
}
