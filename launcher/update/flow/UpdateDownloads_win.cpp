#include "launcher/update/flow/UpdateDownloads_win.h"

#include <windows.h>

#include <set>

#include "launcher/base/KeyValueLines.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/update/list/DownloadNames.h"
#include "launcher/update/list/LauncherUpdateRules.h"
#include "launcher/update/flow/ListFetch_win.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/transfer/DownloadQueue_win.h"
#include "launcher/update/transfer/KeptDownloads_win.h"
#include "winlib/Handles_win.h"

std::string DownloadFolderOf(const std::string& gameDirectory) {
  std::string folder = gameDirectory + kDownloadFolder + "\\";
  ::CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

void StartListDownload(DownloadQueue& queue, ListFetch& fetch, const std::string& updateListUrl) {
  queue.Stop();
  bool queued = true;
  for (const ListFetch::Download& download : fetch.Begin(updateListUrl)) {
    queued = queued && queue.Add(download.url.c_str(), download.path.c_str(), 0, download.note, kUpdateListItem,
                                 nullptr, download.byteLimit) >= 0;
  }
  fetch.Queued(queued);
  if (queued) queue.Start();
}

bool QueueLauncherPackage(DownloadQueue& queue, const UpdateListText& list, bool keyBuiltIn,
                          const std::string& gameDirectory, std::string& packageName) {
  std::string version = list.Value(kLauncherSection, "Ver");
  std::string url = list.Value(kLauncherSection, "Url");
  if (!PlanLauncherUpdate(version, url, packageName)) return false;
  Sha256Bytes expected{};
  PackageFetch fetch = DecidePackageFetch(keyBuiltIn, list.Value(kLauncherSection, kSha256Key), expected);
  if (fetch == PackageFetch::Refused) {
    TracePackageRefused(url);
    return false;
  }
  std::string folder = DownloadFolderOf(gameDirectory);
  std::string name = LauncherDownloadName(version);
  // Client packages stay; launcher packages of other versions are of no use any more.
  WIN32_FIND_DATAA found;
  winlib::UniqueFindHandle find(::FindFirstFileA((folder + "launcher-*").c_str(), &found));
  if (find) {
    do {
      std::string other = found.cFileName;
      if (IsLauncherDownloadName(other) && other.compare(0, name.size(), name) != 0) {
        ::DeleteFileA((folder + other).c_str());
      }
    } while (::FindNextFileA(find.Get(), &found));
  }
  // The list's size of the package, when it gives one, is the size it must have; without
  // one the package may still not grow past the default limit.
  std::int64_t size = ParseDecimalPrefix64(list.Value(kLauncherSection, kLauncherPackageSizeKey).c_str());
  return queue.Add(url.c_str(), (folder + name).c_str(), size > 0 ? size : 0, nullptr, kLauncherPackageItem,
                   fetch == PackageFetch::Checked ? expected.data() : nullptr,
                   static_cast<std::int64_t>(kDefaultLauncherPackageLimit)) >= 0;
}

std::vector<QueuedPackage> QueueClientPackages(DownloadQueue& queue, const ClientUpdatePlan& plan,
                                               const std::string& gameDirectory) {
  std::string folder = DownloadFolderOf(gameDirectory);
  std::set<std::string> planned;
  for (const PlannedPackage& package : plan.packages) planned.insert(package.downloadName);
  // Launcher packages are the launcher check's to keep or remove.
  WIN32_FIND_DATAA found;
  {
    winlib::UniqueFindHandle find(::FindFirstFileA((folder + "launcher-*").c_str(), &found));
    if (find) {
      do {
        planned.insert(found.cFileName);
      } while (::FindNextFileA(find.Get(), &found));
    }
  }
  RemoveDownloadsExcept(folder, planned);

  std::vector<QueuedPackage> queued;
  for (const PlannedPackage& package : plan.packages) {
    std::string target = folder + package.downloadName;
    int index = queue.Add(package.url.c_str(), target.c_str(), package.size, package.note.c_str(), kClientPackageItem,
                          package.hasSha256 ? package.sha256.data() : nullptr);
    if (index >= 0) queued.push_back({index, package.fileName, !package.patchFrom.empty()});
  }
  return queued;
}

std::vector<std::int64_t> KeptBytesOfPlan(const ClientUpdatePlan& plan, const std::string& gameDirectory) {
  std::string folder = gameDirectory + kDownloadFolder + "\\";
  std::vector<std::int64_t> kept;
  for (const PlannedPackage& package : plan.packages) {
    kept.push_back(KeptDownloadBytes(folder + package.downloadName, package.url, package.size,
                                     package.hasSha256 ? package.sha256.data() : nullptr));
  }
  return kept;
}

void TracePackageRefused(const std::string& url) {
  ::OutputDebugStringA(("LoginTarn: package refused (no hash in the signed list): " + url).c_str());
}
