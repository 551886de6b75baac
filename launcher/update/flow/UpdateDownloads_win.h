#pragma once

#include <string>
#include <vector>

#include "launcher/update/list/ClientUpdatePlan.h"

class DownloadQueue;
class ListFetch;
class UpdateListText;

// What the update flow puts into the download queue: the list (with its signature when the
// launcher carries a key), the launcher package and the client packages. The list, apply
// and transfer sides never meet except here.

// The update-list fetch in a new batch (any earlier batch, started or not, is discarded),
// started only when all of it was queued.
void StartListDownload(DownloadQueue& queue, ListFetch& fetch, const std::string& updateListUrl);

// After the list has been accepted (and the queue stopped): when its `LoginUp` names a
// newer launcher with a package to fetch, queues that package alone (the caller starts the
// queue). True when a package was queued.
bool QueueLauncherPackage(DownloadQueue& queue, const UpdateListText& list, bool keyBuiltIn,
                          const std::string& launcherDirectory);

// Adds the planned packages to the (stopped) queue as client-package items; the indices the
// queue gave, in queue order. Packages the queue refuses (beyond its 80 items) are left for
// a later check.
std::vector<int> QueueClientPackages(DownloadQueue& queue, const ClientUpdatePlan& plan,
                                     const std::string& launcherDirectory);

// One debugger line for a package a launcher with a key will not fetch.
void TracePackageRefused(const std::string& url);
