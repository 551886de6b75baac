/*
 * Keeps the local record in an INI file at path_, through the profile-file functions. Package and
 * deletion tags are stored in their own sections, keyed by entry number. The ListInfo section
 * holds the highest serial and the root version, and both are read back through ParseSerial. Every
 * call reads or writes the file anew; nothing is kept in memory.
 */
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
constexpr char kRootVersionKey[] = "RootVersion";

// What GetPrivateProfileStringA hands out into a buffer of this size: at most 1023 bytes.
constexpr DWORD kValueBufferSize = 1024;

// The default is "", so a missing key, section or file gives an empty string. Longer values come
// back cut to 1023 bytes.
std::string ReadValue(const std::string& path, const char* section, const std::string& key) {
  char value[kValueBufferSize] = {};
  ::GetPrivateProfileStringA(section, key.c_str(), "", value, sizeof value, path.c_str());
  return value;
}

// A failed write is traced with the file's path and reported as false.
bool WriteValue(const std::string& path, const char* section, const std::string& key, const std::string& value) {
  if (::WritePrivateProfileStringA(section, key.c_str(), value.c_str(), path.c_str())) return true;
  TraceFailure("WritePrivateProfileStringA", path.c_str());
  return false;
}

}  // namespace

// Entry 3, for example, is the key "3".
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

std::uint64_t LocalRecord::NewestRootVersion() const {
  std::uint64_t version = 0;
  // A missing value, or text that is no serial, reads as 0.
  return ParseSerial(ReadValue(path_, kListInfoRecordSection, kRootVersionKey), version) ? version : 0;
}

bool LocalRecord::RecordNewestRootVersion(std::uint64_t version) const {
  // Example: with 5 stored, 4 or 5 returns true without writing.
  if (version <= NewestRootVersion()) return true;
  return WriteValue(path_, kListInfoRecordSection, kRootVersionKey, std::to_string(version));
}
