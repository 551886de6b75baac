/*
 * Turns the list's numbered deletion and package values into a plan of what still differs from the
 * local record, and resolves package addresses to shown and on-disk names. PlanClientUpdate keeps
 * an entry only when its tag differs from the recorded one and its path or address passes the
 * checks. ReadClientUpdatePlan then passes that plan through the hash step and the patch step,
 * either of which may drop entries. Together they name every refused address.
 */
#include "launcher/update/list/ClientUpdatePlan.h"

#include "launcher/base/ItemPaths.h"
#include "launcher/base/KeyValueLines.h"
#include "launcher/base/LauncherFiles.h"
#include "launcher/update/list/DownloadNames.h"
#include "launcher/update/list/PackageHashes.h"
#include "launcher/update/list/PatchOffers.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"

bool StaysInsideFolder(const std::string& relativePath) {
  // The system takes "/" as a separator too, so "../x" must be seen as two parts.
  std::string path = relativePath;
  ReplaceForwardSlashes(path);
  // IsSafeItemName is given the code page 936 lead-byte test, so that double-byte characters are
  // read as one character.
  return IsSafeItemName(path, IsLeadByte936);
}

bool PackageFileName(const std::string& url, std::string& fileName) {
  std::string name;
  // The name is given back only when it also passes the folder check; on failure fileName is left
  // as it was.
  if (!UrlFileName(url, name) || !StaysInsideFolder(name)) return false;
  fileName = name;
  return true;
}

bool PackageShownName(const std::string& url, std::string& name) {
  std::string last;
  if (!UrlFileName(url, last)) return false;
  // An empty last part makes the whole address the shown name.
  name = last.empty() ? url : last;
  return true;
}

std::string PlannedPackage::DownloadName() const {
  return patch ? PatchDownloadName(number, patch->fromTag, tag) : EntryDownloadName(number, tag);
}

ClientUpdatePlan PlanClientUpdate(const std::vector<std::string>& deleteValues,
                                  const std::vector<std::string>& stage0Values, const RecordedTags& record) {
  ClientUpdatePlan plan;
  // n is the value's index in the list. It becomes the entry's number and is matched against the
  // record's tag for the same number.
  for (std::size_t n = 0; n < deleteValues.size(); ++n) {
    DeleteEntry entry;
    if (!SplitDeleteEntry(deleteValues[n], entry)) {
      // No "|": no tag, all path.
      entry.tag.clear();
      entry.path = deleteValues[n];
    } else if (deleteValues[n][0] == '|') {
      continue;
    }
    // An entry whose tag equals the recorded one was already done. With an empty tag and nothing
    // recorded the two also match, so such an entry is skipped too.
    if (entry.tag == record.DeletionTag(static_cast<int>(n))) continue;
    // Nothing outside the game directory, and nothing of the launcher's own in it.
    if (!StaysInsideFolder(entry.path) || IsLauncherOwnedPath(entry.path)) continue;
    plan.deletions.push_back({static_cast<int>(n), entry.tag, entry.path});
  }
  for (std::size_t n = 0; n < stage0Values.size(); ++n) {
    Stage0Entry entry;
    // Values that do not split, or that carry no version, are dropped: the version is what the
    // record gets once the package is in.
    if (!SplitStage0Entry(stage0Values[n], entry) || entry.version.empty()) continue;
    // A package already unpacked at this tag has nothing to fetch.
    if (entry.version == record.PackageTag(static_cast<int>(n))) continue;
    std::string shownName;
    if (!PackageShownName(entry.url, shownName)) continue;
    // Only the full package is filled in here, with a size not above 0 stored as 0. Hashes and
    // patch offers come from the later steps of ReadClientUpdatePlan.
    PlannedPackage package;
    package.number = static_cast<int>(n);
    package.tag = entry.version;
    package.full.url = entry.url;
    package.full.fileName = shownName;
    package.full.size = entry.size > 0 ? entry.size : 0;
    plan.packages.push_back(package);
  }
  return plan;
}

ClientUpdateReading ReadClientUpdatePlan(const UpdateListText& list, const RecordedTags& record,
                                         const std::string& group, bool keyBuiltIn,
                                         const std::vector<std::string>& givenUpPatches) {
  ClientUpdateReading reading;
  reading.plan = PlanClientUpdate(list.NumberedValues(DeleteSectionName(group)),
                                  list.NumberedValues(Stage0SectionName(group)), record);
  // The hash step may remove packages, and its refused addresses start the list. Patches are then
  // offered only for packages still in the plan, and their refusals are appended after.
  reading.refused = ApplyPackageHashes(reading.plan, list, group, keyBuiltIn);
  std::vector<std::string> refusedPatches = OfferPatches(reading.plan, list, group, record, keyBuiltIn, givenUpPatches);
  reading.refused.insert(reading.refused.end(), refusedPatches.begin(), refusedPatches.end());
  return reading;
}
