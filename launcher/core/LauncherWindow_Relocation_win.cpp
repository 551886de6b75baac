// A launcher started outside a game directory installs itself into one and leaves the run
// to the copy (or to the installed launcher that already runs).
#include <windows.h>

#include "launcher/base/ResourceIds.h"
#include "launcher/base/Trace_win.h"
#include "launcher/core/LauncherWindow_win.h"
#include "launcher/system/InstallLocation_win.h"
#include "launcher/system/PathRules.h"
#include "launcher/system/RunningLauncher_win.h"

LauncherWindow::Relocation LauncherWindow::RelocateLauncher(std::string& copyPath) {
  copyPath.clear();
  if (settings_.RunAtCurrent != 0) return Relocation::RunHere;
  if (IsGameDirectory(LauncherDirectory)) return Relocation::RunHere;
  if (settings_.RunDir.empty()) return Relocation::RunHere;

  std::string directory = settings_.RunDir;
  ChooseInstallDirectory(directory);
  // The folders come first, so the copy finds itself in a game directory and stays.
  if (!IsGameDirectory(directory)) CreateGameDirectories(directory);

  copyPath = directory + kInstalledLauncherName;
  // A second start while the installed launcher runs: the copy would fail on the file in
  // use, and running here would turn the download folder into a second game directory.
  char title[64] = {};
  ::LoadStringA(::GetModuleHandleA(nullptr), IDS_TITLE, title, sizeof title);
  if (BringRunningLauncherToFront(copyPath, title)) return Relocation::InstalledRuns;
  if (!::CopyFileA(ExecutablePath.c_str(), copyPath.c_str(), FALSE)) {
    TraceFailure("CopyFileA", copyPath.c_str());
    return Relocation::RunHere;
  }

  std::string position = PositionFromNameParts(NameParts);
  std::string settingsPath;
  if (!position.empty() && SettingsPathFor(copyPath, settingsPath)) {
    if (!::WritePrivateProfileStringA(kSettingsSection, "pos", position.c_str(), settingsPath.c_str())) {
      TraceFailure("WritePrivateProfileStringA", settingsPath.c_str());
    }
  }
  return Relocation::CopyStarted;
}
