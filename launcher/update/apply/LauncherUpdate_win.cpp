/*
 * The running launcher's half of a self-update. Any RidaVadoz.new already beside the launcher is
 * deleted before the package is extracted, so a file left from an earlier run is never started.
 * After that, the download is forgotten whether extraction worked or not, except when a stop ended
 * it. StartNewLauncherBuild then starts the new build only if the package wrote one.
 */
#include "launcher/update/apply/LauncherUpdate_win.h"

#include <windows.h>

#include "launcher/archive/ArchiveExtractor_win.h"
#include "launcher/base/StartupRole.h"
#include "launcher/base/Trace_win.h"
#include "launcher/system/ProcessStart_win.h"
#include "launcher/update/transfer/PartFile_win.h"
#include "winlib/AnsiText_win.h"

bool UnpackLauncherPackage(const std::string& archivePath, const std::string& launcherDirectory,
                           ExtractionFailure& failure, const std::atomic<bool>* stop) {
  // A new build left by an earlier update, or put there by anyone, must never pass for the
  // one this package holds: only a file the package itself writes is started.
  const std::string newBuild = launcherDirectory + kSelfUpdateFileName;
  bool unpacked = false;
  // A missing file is fine. Any other delete failure is reported as FileInUse with the path, and
  // the archive is not extracted.
  if (!::DeleteFileA(newBuild.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    failure.systemError = ::GetLastError();
    failure.kind = ExtractionFailureKind::FileInUse;
    failure.path = winlib::WideFromAnsi(newBuild);
    TraceFailure("DeleteFileA", newBuild.c_str());
  } else {
    unpacked = ExtractArchive(archivePath.c_str(), launcherDirectory.c_str(), failure, stop);
  }
  // A stop returns before ForgetDownload, so the package stays for the next start.
  if (!unpacked && failure.kind == ExtractionFailureKind::Stopped) return false;
  if (!unpacked) {
    ::OutputDebugStringA(
        ("LoginTarn: the launcher package did not unpack; it is fetched anew by the next check: " + archivePath)
            .c_str());
  }
  // Reached on success and on every failure except a stop.
  ForgetDownload(archivePath, true);
  return unpacked;
}

bool StartNewLauncherBuild(const std::string& launcherDirectory, const std::string& executablePath) {
  const std::string newBuild = launcherDirectory + kSelfUpdateFileName;
  // Any failure to read the attributes counts as the file being absent.
  if (::GetFileAttributesA(newBuild.c_str()) == INVALID_FILE_ATTRIBUTES) {
    ::OutputDebugStringA("LoginTarn: the launcher package holds no RidaVadoz.new; nothing is started");
    return false;
  }
  return StartProcess(newBuild, {executablePath}, SW_SHOW, nullptr);
}
