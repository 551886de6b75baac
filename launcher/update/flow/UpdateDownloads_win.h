#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/update/flow/DiskSpaceCheck.h"
#include "launcher/update/list/ClientUpdatePlan.h"
#include "launcher/update/transfer/DownloadRequest.h"

class UpdateListText;
struct PackageSources;

// What the update flow asks of the download queue: the list (with its signature when the
// launcher carries a key), the launcher package and the client packages. Packages are downloaded into the download
// folder of the game directory, each under a name of its own (entry and tag), and stay there until they are in place,
// so what was fetched once is not fetched again.

// The game directory's download folder, ending in "\" (made when missing). False when no
// real folder can be had under that name: a link in its place is removed, never followed,
// and where even that fails nothing is downloaded into it.
bool DownloadFolderOf(const std::string& gameDirectory, std::string& folder);

// After the list has been accepted: when its `LoginUp` names a newer launcher with a package
// to fetch, the request for that package (at its address and at each copy of `sources`);
// launcher packages of other versions kept from earlier are removed. False when there is
// nothing to fetch; `packageName` is the last part of its address.
bool LauncherPackageRequest(const UpdateListText& list, bool keyBuiltIn, const std::string& gameDirectory,
                            const PackageSources& sources, DownloadRequest& request, std::string& packageName);

// The request for what a planned entry fetches (its patch or its full package), into
// `folder` (the download folder), from its address and each copy of `sources`.
DownloadRequest ClientPackageRequest(const PlannedPackage& entry, const std::string& folder,
                                     const PackageSources& sources);

// Removes from the download folder what was kept for entries the plan no longer names (or
// names at other tags); launcher packages are the launcher check's to keep or remove.
void RemoveUnplannedDownloads(const ClientUpdatePlan& plan, const std::string& folder);

// What the planned packages already have on disk (kept parts and whole files), by download
// name: bytes that need no room any more. A patched entry's full package is looked up too,
// for when it takes the patch's place.
KeptBytes KeptBytesOfPlan(const ClientUpdatePlan& plan, const std::string& gameDirectory);

// One debugger line for a package the list does not vouch for as a launcher with a key needs,
// or whose hash comes without a size.
void TracePackageRefused(const std::string& url);
