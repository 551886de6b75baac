#include "launcher/update/apply/LauncherUpdate_win.h"

#include <windows.h>

#include "launcher/archive/ArchiveExtractor_win.h"
#include "launcher/base/StartupRole.h"
#include "launcher/system/ProcessStart_win.h"

bool UnpackLauncherPackage(const std::string& archivePath, const std::string& launcherDirectory,
                           ExtractionFailure& failure) {
  if (!ExtractArchive(archivePath.c_str(), launcherDirectory.c_str(), failure)) return false;
  ::DeleteFileA(archivePath.c_str());
  return true;
}

bool StartNewLauncherBuild(const std::string& launcherDirectory, const std::string& executablePath) {
  return StartProcess(launcherDirectory + kSelfUpdateFileName, {executablePath}, SW_SHOW, nullptr);
}
