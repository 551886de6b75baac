#include "launcher/update/list/ClientUpdatePlan.h"

#include "launcher/base/ItemPaths.h"
#include "launcher/base/KeyValueLines.h"
#include "launcher/system/InstallLocation.h"
#include "launcher/update/list/DownloadNames.h"
#include "launcher/update/list/UpdateListRules.h"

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

const std::string& RecordedTag(const std::vector<std::string>& tags, std::size_t number) {
  static const std::string kNone;
  return number < tags.size() ? tags[number] : kNone;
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
  const std::string record = kLocalRecordRelativePath;
  const std::string ownFolder = record.substr(0, record.find('\\'));
  std::vector<std::string> parts = WindowsPathParts(relativePath);
  if (EqualsIgnoreCaseMultiByte(parts[0], ownFolder)) return true;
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

std::string PackageNote(int number, const std::string& version) { return std::to_string(number) + "=" + version; }

bool SplitPackageNote(const std::string& note, std::string& key, std::string& value) {
  std::size_t equals = note.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  key = note.substr(0, equals);
  value = note.substr(equals + 1);
  return true;
}

ClientUpdatePlan PlanClientUpdate(const std::vector<std::string>& deleteValues,
                                  const std::vector<std::string>& recordedDeleteTags,
                                  const std::vector<std::string>& stage0Values,
                                  const std::vector<std::string>& recordedStage0Tags) {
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
    if (entry.tag == RecordedTag(recordedDeleteTags, n)) continue;
    if (!StaysInsideFolder(entry.path)) continue;
    plan.deletions.push_back({static_cast<int>(n), entry.tag, entry.path});
  }
  for (std::size_t n = 0; n < stage0Values.size(); ++n) {
    Stage0Entry entry;
    if (!SplitStage0Entry(stage0Values[n], entry) || entry.version.empty()) continue;
    if (entry.version == RecordedTag(recordedStage0Tags, n)) continue;
    std::string fileName;
    if (!PackageFileName(entry.url, fileName)) continue;
    // Without a size its download would have no byte budget.
    if (entry.size <= 0) continue;
    int number = static_cast<int>(n);
    PlannedPackage package;
    package.number = number;
    package.url = entry.url;
    package.fileName = fileName;
    package.size = entry.size;
    package.note = PackageNote(number, entry.version);
    package.downloadName = EntryDownloadName(number, entry.version);
    plan.packages.push_back(package);
  }
  return plan;
}
