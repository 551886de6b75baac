/*
 * Turns an accepted update list and a client plan into download requests for the download folder,
 * and keeps that folder tidy. PackageRequest is the single builder that both the launcher path and
 * the client path use: it sets the addresses from sources, offers a local copy only for hashed
 * packages, and sets the size and hash limits. The launcher path first removes launcher downloads
 * of other versions. RemoveUnplannedDownloads removes client leftovers but spares every launcher-*
 * name it finds. KeptBytesOfPlan reports what already lies on disk for each planned name.
 */
#include "launcher/update/flow/UpdateDownloads_win.h"

#include <windows.h>

#include <set>

#include "launcher/base/KeyValueLines.h"
#include "launcher/base/OwnFolder_win.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/base/Trace_win.h"
#include "launcher/update/list/DownloadNames.h"
#include "launcher/update/list/LauncherUpdateRules.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/PackageSources.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/transfer/KeptDownloads_win.h"
#include "winlib/AnsiText_win.h"
#include "winlib/Handles_win.h"

namespace {

// A package is held to its size only where the list's hash vouches for it: a size alone may
// be stale or mistyped, and then only the progress and the disk check go by it.
DownloadRequest PackageRequest(const PackageFile& file, const std::string& target, const PackageSources& sources) {
  DownloadRequest request(file.url, target);
  request.addresses = PackageAddresses(file.url, sources);
  std::string name;
  // A local copy is offered only when there is a hash to check it against, a local folder is set,
  // and a file name can be taken from the url.
  if (file.sha256 && !sources.localFolder.empty() && PackageFileName(file.url, name))
    request.localCopy = sources.localFolder + name;
  // ExactSize decides whether the size binds; the listed size is still passed as a hint either
  // way.
  request.declaredSize = file.ExactSize();
  request.sizeHint = file.size;
  request.expectedSha256 = file.sha256;
  request.keep = true;
  return request;
}

}  // namespace

bool DownloadFolderOf(const std::string& gameDirectory, std::string& folder) {
  // folder is filled in before the check, so the caller gets the path even when false is returned.
  folder = gameDirectory + kDownloadFolder + "\\";
  OwnFolder hold;
  if (hold.Make(winlib::WideFromAnsi(folder)) == OwnFolder::State::Real) return true;
  ::SetLastError(0);
  TraceFailure("no download folder of the launcher's own; nothing is downloaded", folder.c_str());
  return false;
}

bool LauncherPackageRequest(const UpdateListText& list, bool keyBuiltIn, const std::string& gameDirectory,
                            const PackageSources& sources, DownloadRequest& request, std::string& packageName) {
  std::string version = list.Value(kLauncherSection, "Ver");
  std::string url = list.Value(kLauncherSection, "Url");
  // When PlanLauncherUpdate says there is nothing to fetch, nothing else is touched: no folder is
  // made and no file is removed.
  if (!PlanLauncherUpdate(version, url, packageName)) return false;
  Sha256Digest expected{};
  PackageFetch fetch = DecidePackageFetch(keyBuiltIn, list.Value(kLauncherSection, kSha256Key), expected);
  // A refused package is traced and given up before any folder is made or any file is removed.
  if (fetch == PackageFetch::Refused) {
    TracePackageRefused(url);
    return false;
  }
  std::string folder;
  if (!DownloadFolderOf(gameDirectory, folder)) return false;
  std::string name = LauncherDownloadName(version);
  // Client packages stay; launcher packages of other versions are of no use any more.
  WIN32_FIND_DATAA found;
  winlib::UniqueFindHandle find(::FindFirstFileA((folder + "launcher-*").c_str(), &found));
  if (find) {
    do {
      std::string other = found.cFileName;
      // Names that begin with this version's download name are spared, so this version's kept
      // file, and any name it prefixes, stays.
      if (IsLauncherDownloadName(other) && other.compare(0, name.size(), name) != 0) {
        ::DeleteFileA((folder + other).c_str());
      }
    } while (::FindNextFileA(find.Get(), &found));
  }
  // The list's Size, as a client package's size: exact with the package's hash, a hint
  // without; no Size at all holds the package to what its server announces.
  PackageFile file;
  file.url = url;
  std::int64_t size = ParseDecimalPrefix64(list.Value(kLauncherSection, kLauncherPackageSizeKey).c_str());
  // A Size that parses to zero or less is stored as 0.
  file.size = size > 0 ? size : 0;
  // Only a Checked fetch carries the hash; without it, PackageRequest offers no local copy.
  if (fetch == PackageFetch::Checked) file.sha256 = expected;
  request = PackageRequest(file, folder + name, sources);
  return true;
}

DownloadRequest ClientPackageRequest(const PlannedPackage& entry, const std::string& folder,
                                     const PackageSources& sources) {
  // Fetched() gives the patch or the full package, and DownloadName gives that entry's own file
  // name in the folder.
  return PackageRequest(entry.Fetched(), folder + entry.DownloadName(), sources);
}

void RemoveUnplannedDownloads(const ClientUpdatePlan& plan, const std::string& folder) {
  std::set<std::string> planned;
  for (const PlannedPackage& package : plan.packages) planned.insert(package.DownloadName());
  WIN32_FIND_DATAA found;
  {
    // Every launcher-* name in the folder joins the keep set, so RemoveDownloadsExcept leaves
    // launcher packages alone. The inner block closes the search handle before any file is
    // removed.
    winlib::UniqueFindHandle find(::FindFirstFileA((folder + "launcher-*").c_str(), &found));
    if (find) {
      do {
        planned.insert(found.cFileName);
      } while (::FindNextFileA(find.Get(), &found));
    }
  }
  RemoveDownloadsExcept(folder, planned);
}

KeptBytes KeptBytesOfPlan(const ClientUpdatePlan& plan, const std::string& gameDirectory) {
  // Builds the path directly instead of calling DownloadFolderOf, so looking up kept bytes never
  // makes a folder.
  std::string folder = gameDirectory + kDownloadFolder + "\\";
  KeptBytes kept;
  auto lookUp = [&](const std::string& name, const PackageFile& file) {
    // Results are keyed by download name, so a name looked up twice keeps the last result; a
    // package without a hash passes a null hash.
    kept[name] = KeptDownloadBytes(folder + name, file.size, file.sha256 ? &*file.sha256 : nullptr);
  };
  for (const PlannedPackage& package : plan.packages) {
    lookUp(package.DownloadName(), package.Fetched());
    // A patched entry's full package is looked up under its own entry name as well, so its kept
    // bytes are known if it replaces the patch.
    if (package.IsPatch()) lookUp(EntryDownloadName(package.number, package.tag), package.full);
  }
  return kept;
}

// Writes only to the debugger output, as one line with the url appended.
void TracePackageRefused(const std::string& url) {
  ::OutputDebugStringA(
      ("LoginTarn: package refused (no hash in the signed list, or a hash without a size): " + url).c_str());
}
