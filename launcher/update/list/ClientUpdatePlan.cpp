#include "launcher/update/list/ClientUpdatePlan.h"

#include <utility>

#include "launcher/base/ItemPaths.h"
#include "launcher/base/KeyValueLines.h"
#include "launcher/system/InstallLocation.h"
#include "launcher/update/list/DownloadNames.h"
#include "launcher/update/list/PackageHashes.h"
#include "launcher/update/list/PatchOffers.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"

namespace {

// A path's parts as Windows resolves them: "\" and "/" separate, trailing dots and blanks
// of a part are dropped.
std::vector<std::string> WindowsPathParts(const std::string& path) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsLeadByte936(c) && i + 1 < path.size()) {
      parts.back() += path.substr(i++, 2);
    } else if (c == '\\' || c == '/') {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(c);
    }
  }
  for (std::string& part : parts) {
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
  }
  return parts;
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCaseMultiByte(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool StaysInsideFolder(const std::string& relativePath) {
  // The system takes "/" as a separator too, so "../x" must be seen as two parts.
  std::string path = relativePath;
  ReplaceForwardSlashes(path);
  return IsSafeItemName(path, IsLeadByte936);
}

bool IsLauncherOwnedPath(const std::string& relativePath) {
  const std::string program = kInstalledLauncherName;
  const std::string programBase = program.substr(0, program.rfind('.'));
  std::vector<std::string> parts = WindowsPathParts(relativePath);
  if (EqualsIgnoreCaseMultiByte(parts[0], kLauncherDataFolder)) return true;
  if (parts.size() != 1) return false;
  return EqualsIgnoreCaseMultiByte(parts[0], program) || EqualsIgnoreCaseMultiByte(parts[0], programBase + ".ini") ||
         StartsWithIgnoringCase(parts[0], programBase.substr(0, 6) + "~");
}

bool PackageFileName(const std::string& url, std::string& fileName) {
  std::string name;
  if (!UrlFileName(url, name) || !StaysInsideFolder(name)) return false;
  fileName = name;
  return true;
}

std::string PlannedPackage::DownloadName() const {
  return patch ? PatchDownloadName(number, patch->fromTag, tag) : EntryDownloadName(number, tag);
}

bool TakeFullPackage(ClientUpdatePlan& plan, int number) {
  std::vector<PlannedPackage> packages;
  bool patched = false;
  for (PlannedPackage& package : plan.packages) {
    if (package.number != number || !package.IsPatch()) {
      packages.push_back(std::move(package));
      continue;
    }
    // The steps of a chain follow one another; the last one carries the entry's own tag.
    if (patched) {
      packages.back().tag = package.tag;
      continue;
    }
    patched = true;
    package.patch.reset();
    packages.push_back(std::move(package));
  }
  plan.packages.swap(packages);
  return patched;
}

ClientUpdatePlan PlanClientUpdate(const std::vector<std::string>& deleteValues,
                                  const std::vector<std::string>& stage0Values, const RecordedTags& record) {
  ClientUpdatePlan plan;
  for (std::size_t n = 0; n < deleteValues.size(); ++n) {
    DeleteEntry entry;
    if (!SplitDeleteEntry(deleteValues[n], entry)) {
      // No "|": no tag, all path.
      entry.tag.clear();
      entry.path = deleteValues[n];
    } else if (deleteValues[n][0] == '|') {
      continue;
    }
    if (entry.tag == record.DeletionTag(static_cast<int>(n))) continue;
    if (!StaysInsideFolder(entry.path)) continue;
    plan.deletions.push_back({static_cast<int>(n), entry.tag, entry.path});
  }
  for (std::size_t n = 0; n < stage0Values.size(); ++n) {
    Stage0Entry entry;
    if (!SplitStage0Entry(stage0Values[n], entry) || entry.version.empty()) continue;
    if (entry.version == record.PackageTag(static_cast<int>(n))) continue;
    std::string fileName;
    if (!PackageFileName(entry.url, fileName)) continue;
    // Without a size its download would have no byte budget.
    if (entry.size <= 0) continue;
    PlannedPackage package;
    package.number = static_cast<int>(n);
    package.tag = entry.version;
    package.full.url = entry.url;
    package.full.fileName = fileName;
    package.full.size = entry.size;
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
  reading.refused = ApplyPackageHashes(reading.plan, list, group, keyBuiltIn);
  std::vector<std::string> refusedPatches = OfferPatches(reading.plan, list, group, record, keyBuiltIn, givenUpPatches);
  reading.refused.insert(reading.refused.end(), refusedPatches.begin(), refusedPatches.end());
  return reading;
}
