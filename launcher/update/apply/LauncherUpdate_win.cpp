#include "launcher/update/apply/LauncherUpdate_win.h"

#include <windows.h>

#include "launcher/archive/ArchiveExtractor_win.h"
#include "launcher/base/StartupRole.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/system/ProcessStart_win.h"

bool UnpackLauncherPackage(const std::string& archivePath, const std::string& launcherDirectory,
                           ExtractionFailure& failure, const std::atomic<bool>* stop) {
  if (!ExtractArchive(archivePath.c_str(), launcherDirectory.c_str(), failure, stop)) return false;
  ::DeleteFileA(archivePath.c_str());
  ::DeleteFileA((archivePath + kDownloadInfoSuffix).c_str());
  return true;
}

bool StartNewLauncherBuild(const std::string& launcherDirectory, const std::string& executablePath) {
  return StartProcess(launcherDirectory + kSelfUpdateFileName, {executablePath}, SW_SHOW, nullptr);
}
