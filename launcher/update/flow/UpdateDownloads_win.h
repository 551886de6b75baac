#pragma once

#include <string>
#include <vector>

#include "launcher/update/list/ClientUpdatePlan.h"

class DownloadQueue;
class SignedListFetch;

// What the update flow puts into the download queue: the list (with its signature when the
// launcher carries a key), the launcher package and the client packages. The list, apply
// and transfer sides never meet except here.

// The update-list fetch: traces, then the list alone in a new batch (any earlier batch,
// started or not, is discarded).
void StartUpdateListDownload(DownloadQueue& queue, const std::string& updateListUrl, const std::string& updateListPath);

// The same for a launcher with a list key: the list and its signature in a new batch, started
// only when both were queued.
void StartSignedListDownload(DownloadQueue& queue, SignedListFetch& fetch, const std::string& updateListUrl);

// After the list has been fetched (and the queue stopped): when the list's `LoginUp`
// names a newer launcher with a package to fetch, queues that package alone (the caller
// starts the queue). True when a package was queued.
bool QueueLauncherPackage(DownloadQueue& queue, const std::string& updateListPath,
                          const std::string& launcherDirectory);

// Adds the planned packages to the (stopped) queue as client-package items; the indices the
// queue gave, in queue order. Packages the queue refuses (beyond its 80 items) are left for
// a later check.
std::vector<int> QueueClientPackages(DownloadQueue& queue, const ClientUpdatePlan& plan,
                                     const std::string& launcherDirectory);
