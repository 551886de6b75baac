#pragma once

#include <string>
#include <vector>

#include "launcher/update/list/ClientUpdatePlan.h"

class DownloadQueue;
class ListFetch;
class UpdateListText;

// What the update flow puts into the download queue: the list (with its signature when the
// launcher carries a key), the launcher package and the client packages. The list, apply
// and transfer sides never meet except here. Packages are downloaded into the download
// folder of the game directory, each under a name of its own (entry and tag), and stay there
// until unpacked, so what was fetched once is not fetched again.

// The game directory's download folder, ending in "\" (made when missing).
std::string DownloadFolderOf(const std::string& gameDirectory);

// The update-list fetch in a new batch (any earlier batch, started or not, is discarded),
// started only when all of it was queued.
void StartListDownload(DownloadQueue& queue, ListFetch& fetch, const std::string& updateListUrl);
// The next root of the list's chain, in a batch of its own (after the last batch ended).
void StartNextRootDownload(DownloadQueue& queue, ListFetch& fetch);

// After the list has been accepted (and the queue stopped): when its `LoginUp` names a
// newer launcher with a package to fetch, queues that package alone (the caller starts the
// queue); launcher packages of other versions kept from earlier are removed. True when a
// package was queued; `packageName` is the last part of its address.
bool QueueLauncherPackage(DownloadQueue& queue, const UpdateListText& list, bool keyBuiltIn,
                          const std::string& gameDirectory, std::string& packageName);

// One client package in the queue.
struct QueuedPackage {
  int index;                // the queue's
  std::string displayName;  // the last part of its address, as the player is told
  bool patch = false;       // the entry's patch package (PlannedPackage::patchFrom)
};

// Adds the planned packages to the (stopped) queue as client-package items, in plan order.
// Downloads kept for entries the plan no longer names are removed first. Packages the queue
// refuses (beyond its 80 items) are left for a later check.
std::vector<QueuedPackage> QueueClientPackages(DownloadQueue& queue, const ClientUpdatePlan& plan,
                                               const std::string& gameDirectory);

// What the planned packages already have on disk (kept parts and whole files): bytes that
// need no room any more.
std::vector<std::int64_t> KeptBytesOfPlan(const ClientUpdatePlan& plan, const std::string& gameDirectory);

// One debugger line for a package a launcher with a key will not fetch.
void TracePackageRefused(const std::string& url);
