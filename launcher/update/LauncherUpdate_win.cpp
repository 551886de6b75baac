/*
 * Queues the launcher package named in the update list, then unpacks it beside the launcher and
 * starts the new build it holds. QueueLauncherPackage reads the list's version, URL and SHA-256
 * value from the launcher section. The update rules choose the file name and decide whether the
 * download is refused or checked against a digest, and the result goes to the download queue. The
 * other two functions run once that download has arrived.
 */
#include "launcher/update/LauncherUpdate_win.h"

#include "launcher/update/BuiltInListKey.h"
#include "launcher/update/ListVerification.h"
#include "launcher/update/PackageHashes_win.h"

#include <windows.h>

#include <vector>

#include "launcher/archive/ArchiveExtractor_win.h"
#include "launcher/base/StartupRole.h"
#include "launcher/system/ProcessStart_win.h"
#include "launcher/update/DownloadQueue_win.h"
#include "launcher/update/LauncherUpdateRules.h"
#include "launcher/update/UpdateList_win.h"

bool QueueLauncherPackage(DownloadQueue& queue, const std::string& updateListPath,
                          const std::string& launcherDirectory) {
  std::string version = ReadListValue(updateListPath, kLauncherSection, "Ver");
  std::string url = ReadListValue(updateListPath, kLauncherSection, "Url");
  std::string fileName;
  // When the rules give false, nothing is queued; fileName is used only after they give true.
  if (!PlanLauncherUpdate(version, url, fileName)) return false;
  // Plain concatenation, so launcherDirectory must already end in a path separator.
  std::string target = launcherDirectory + fileName;
  Sha256Bytes expected{};
  // `expected` holds a digest only when the decision is Checked; only then is its data handed to
  // the queue.
  PackageFetch fetch =
      DecidePackageFetch(ListKeyBuiltIn(), ReadListValue(updateListPath, kLauncherSection, kSha256Key), expected);
  // A refused package is traced by its URL and never queued.
  if (fetch == PackageFetch::Refused) {
    TracePackageRefused(url);
    return false;
  }
  // Any non-negative return from Add counts as queued.
  return queue.Add(url.c_str(), target.c_str(), 0, nullptr, kLauncherPackageItem,
                   fetch == PackageFetch::Checked ? expected.data() : nullptr) >= 0;
}

bool UnpackLauncherPackage(const std::string& archivePath, const std::string& launcherDirectory,
                           ExtractionFailure& failure) {
  // A failed extraction leaves the archive in place; it is deleted only after success, and the
  // delete's result is not checked.
  if (!ExtractArchive(archivePath.c_str(), launcherDirectory.c_str(), failure)) return false;
  ::DeleteFileA(archivePath.c_str());
  return true;
}

bool StartNewLauncherBuild(const std::string& launcherDirectory, const std::string& executablePath) {
  // Starts the self-update file under launcherDirectory, with the running executable's path as its
  // only argument.
  return StartProcess(launcherDirectory + kSelfUpdateFileName, {executablePath}, SW_SHOW, nullptr);
}
