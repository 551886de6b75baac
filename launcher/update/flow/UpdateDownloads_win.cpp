#include "launcher/update/flow/UpdateDownloads_win.h"

#include "launcher/update/list/BuiltInListKey.h"
#include "launcher/update/list/LauncherUpdateRules.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/PackageHashes_win.h"
#include "launcher/update/list/SignedListFetch_win.h"
#include "launcher/update/list/UpdateList_win.h"
#include "launcher/update/transfer/DownloadQueue_win.h"

void StartUpdateListDownload(DownloadQueue& queue, const std::string& updateListUrl,
                             const std::string& updateListPath) {
  TraceUpdateListDownload(updateListUrl, updateListPath);
  queue.Stop();
  queue.Add(updateListUrl.c_str(), updateListPath.c_str(), 0, nullptr, kUpdateListItem, nullptr, kMaxListBytes);
  queue.Start();
}

void StartSignedListDownload(DownloadQueue& queue, SignedListFetch& fetch, const std::string& updateListUrl) {
  queue.Stop();
  bool queued = true;
  for (const SignedListFetch::Download& download : fetch.Begin(updateListUrl)) {
    queued = queued && queue.Add(download.url.c_str(), download.path.c_str(), 0, download.note, kUpdateListItem,
                                 nullptr, download.byteLimit) >= 0;
  }
  fetch.Queued(queued);
  if (queued) queue.Start();
}

bool QueueLauncherPackage(DownloadQueue& queue, const std::string& updateListPath,
                          const std::string& launcherDirectory) {
  std::string version = ReadListValue(updateListPath, kLauncherSection, "Ver");
  std::string url = ReadListValue(updateListPath, kLauncherSection, "Url");
  std::string fileName;
  if (!PlanLauncherUpdate(version, url, fileName)) return false;
  std::string target = launcherDirectory + fileName;
  Sha256Bytes expected{};
  PackageFetch fetch =
      DecidePackageFetch(ListKeyBuiltIn(), ReadListValue(updateListPath, kLauncherSection, kSha256Key), expected);
  if (fetch == PackageFetch::Refused) {
    TracePackageRefused(url);
    return false;
  }
  // The list's size of the package, when it gives one, is the size it must have; without
  // one the package may still not grow past the default limit.
  std::int64_t size =
      ParseDecimalPrefix64(ReadListValue(updateListPath, kLauncherSection, kLauncherPackageSizeKey).c_str());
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
