// Entry point of the page stand-in build: the launcher as shipped, with the player
// registered as the observer of the login page's openings.
#include <windows.h>

#include "launcher/core/LauncherRun_win.h"
#include "demo/PagePlayer_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  PagePlayer player;
  return RunLauncher(instance, showCommand, &player);
}
