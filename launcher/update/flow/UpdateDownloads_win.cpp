#include "launcher/update/flow/UpdateDownloads_win.h"

#include <windows.h>

#include "launcher/base/KeyValueLines.h"
#include "launcher/update/list/LauncherUpdateRules.h"
#include "launcher/update/list/ListFetch_win.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/transfer/DownloadQueue_win.h"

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
                          const std::string& launcherDirectory) {
  std::string url = list.Value(kLauncherSection, "Url");
  std::string fileName;
  if (!PlanLauncherUpdate(list.Value(kLauncherSection, "Ver"), url, fileName)) return false;
  Sha256Bytes expected{};
  PackageFetch fetch = DecidePackageFetch(keyBuiltIn, list.Value(kLauncherSection, kSha256Key), expected);
  if (fetch == PackageFetch::Refused) {
    TracePackageRefused(url);
    return false;
  }
  // The list's size of the package, when it gives one, is the size it must have; without
  // one the package may still not grow past the default limit.
  std::int64_t size = ParseDecimalPrefix64(list.Value(kLauncherSection, kLauncherPackageSizeKey).c_str());
  std::string target = launcherDirectory + fileName;
  return queue.Add(url.c_str(), target.c_str(), size > 0 ? size : 0, nullptr, kLauncherPackageItem,
                   fetch == PackageFetch::Checked ? expected.data() : nullptr,
                   static_cast<std::int64_t>(kDefaultLauncherPackageLimit)) >= 0;
}

std::vector<int> QueueClientPackages(DownloadQueue& queue, const ClientUpdatePlan& plan,
                                     const std::string& launcherDirectory) {
  std::vector<int> indices;
  for (const PlannedPackage& package : plan.packages) {
    std::string target = launcherDirectory + package.fileName;
    int index = queue.Add(package.url.c_str(), target.c_str(), package.size, package.note.c_str(), kClientPackageItem,
                          package.hasSha256 ? package.sha256.data() : nullptr);
    if (index >= 0) indices.push_back(index);
  }
  return indices;
}

void TracePackageRefused(const std::string& url) {
  ::OutputDebugStringA(("LoginTarn: package refused (no hash in the signed list): " + url).c_str());
}
