#include "launcher/update/record/LocalRecord_win.h"

#include <windows.h>

#include "launcher/base/Trace_win.h"
#include "launcher/update/list/ListVerification.h"

namespace {

// The record's sections: its tags by entry number, and the list's serial.
constexpr char kPackageSection[] = "Stage0";
constexpr char kDeletionSection[] = "Delete";
constexpr char kListInfoRecordSection[] = "ListInfo";
constexpr char kHighestSerialKey[] = "HighestSerial";
// Patch packages that failed: the list they failed under, then one key per package.
constexpr char kFailedPatchSection[] = "FailedPatches";
constexpr char kFailedUnderListKey[] = "List";
// A whole section is read into a buffer of this size.
constexpr DWORD kSectionBufferSize = 32768;
constexpr char kRootVersionKey[] = "RootVersion";

// What GetPrivateProfileStringA hands out into a buffer of this size: at most 1023 bytes.
constexpr DWORD kValueBufferSize = 1024;

std::string ReadValue(const std::string& path, const char* section, const std::string& key) {
  char value[kValueBufferSize] = {};
  ::GetPrivateProfileStringA(section, key.c_str(), "", value, sizeof value, path.c_str());
  return value;
}

bool WriteValue(const std::string& path, const char* section, const std::string& key, const std::string& value) {
  if (::WritePrivateProfileStringA(section, key.c_str(), value.c_str(), path.c_str())) return true;
  TraceFailure("WritePrivateProfileStringA", path.c_str());
  return false;
}

}  // namespace

std::string LocalRecord::PackageTag(int number) const {
  return ReadValue(path_, kPackageSection, std::to_string(number));
}

std::string LocalRecord::DeletionTag(int number) const {
  return ReadValue(path_, kDeletionSection, std::to_string(number));
}

bool LocalRecord::RecordPackage(int number, const std::string& tag) const {
  return WriteValue(path_, kPackageSection, std::to_string(number), tag);
}

bool LocalRecord::RecordDeletion(int number, const std::string& tag) const {
  return WriteValue(path_, kDeletionSection, std::to_string(number), tag);
}

bool LocalRecord::HighestSerial(std::uint64_t& serial) const {
  return ParseSerial(ReadValue(path_, kListInfoRecordSection, kHighestSerialKey), serial);
}

bool LocalRecord::RecordHighestSerial(std::uint64_t serial) const {
  return WriteValue(path_, kListInfoRecordSection, kHighestSerialKey, std::to_string(serial));
}

void LocalRecord::ListAccepted(const std::string& listDigest) const {
  const std::string recordedUnder = ReadValue(path_, kFailedPatchSection, kFailedUnderListKey);
  if (recordedUnder.empty() || recordedUnder == listDigest) return;
  ::WritePrivateProfileStringA(kFailedPatchSection, nullptr, nullptr, path_.c_str());
}

std::vector<std::string> LocalRecord::FailedPatches() const {
  std::vector<char> text(kSectionBufferSize);
  DWORD size = ::GetPrivateProfileSectionA(kFailedPatchSection, text.data(), kSectionBufferSize, path_.c_str());
  std::vector<std::string> names;
  for (DWORD at = 0; at < size && text[at] != '\0';) {
    std::string line(&text[at]);
    at += static_cast<DWORD>(line.size()) + 1;
    std::size_t equals = line.find('=');
    std::string key = line.substr(0, equals);
    if (!key.empty() && key != kFailedUnderListKey) names.push_back(key);
  }
  return names;
}

bool LocalRecord::RecordFailedPatch(const std::string& listDigest, const std::string& downloadName,
                                    const std::string& why) const {
  if (listDigest.empty()) return false;
  // Failures under another list were that list's; the section starts anew under this one.
  if (ReadValue(path_, kFailedPatchSection, kFailedUnderListKey) != listDigest) {
    ::WritePrivateProfileStringA(kFailedPatchSection, nullptr, nullptr, path_.c_str());
    if (!WriteValue(path_, kFailedPatchSection, kFailedUnderListKey, listDigest)) return false;
  }
  return WriteValue(path_, kFailedPatchSection, downloadName, why);
}

std::uint64_t LocalRecord::NewestRootVersion() const {
  std::uint64_t version = 0;
  return ParseSerial(ReadValue(path_, kListInfoRecordSection, kRootVersionKey), version) ? version : 0;
}

bool LocalRecord::RecordNewestRootVersion(std::uint64_t version) const {
  if (version <= NewestRootVersion()) return true;
  return WriteValue(path_, kListInfoRecordSection, kRootVersionKey, std::to_string(version));
}
