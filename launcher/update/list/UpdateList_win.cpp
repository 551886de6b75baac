/*
 * Locates the update list in the temp directory and the local record by a path relative to the
 * module's directory. Reads and writes the record's numbered tag keys through the profile-string
 * API, and traces the start of a list download to the debugger.
 */
#include "launcher/update/list/UpdateList_win.h"

#include <windows.h>

#include <cstdio>

#include "launcher/system/Paths_win.h"

namespace {

constexpr DWORD kValueBufferSize = 1024;

std::string NumberText(int number) {
  char text[16];
  // Keys are the decimal entry number, so entry 3 is stored under key "3".
  std::snprintf(text, sizeof text, "%d", number);
  return text;
}

}  // namespace

bool GetUpdateListPath(std::string& path) {
  if (!GetTempDirectory(path)) return false;
  path += kUpdateListFileName;
  return true;
}

bool GetLocalRecordPath(std::string& path) {
  if (!GetModuleDirectory(path, nullptr, false)) return false;
  path += kLocalRecordRelativePath;
  return true;
}

std::string ReadRecordValue(const std::string& recordPath, const char* section, const std::string& key) {
  // A missing key or file yields the default "", and a longer value comes back cut to what the
  // 1024-byte buffer holds.
  char value[kValueBufferSize] = {};
  ::GetPrivateProfileStringA(section, key.c_str(), "", value, sizeof value, recordPath.c_str());
  return value;
}

std::string ReadRecordedTag(const std::string& recordPath, const char* section, int number) {
  return ReadRecordValue(recordPath, section, NumberText(number));
}

bool WriteRecordedTag(const std::string& recordPath, const char* section, int number, const std::string& tag) {
  // True only when the profile API reports the write succeeded.
  return ::WritePrivateProfileStringA(section, NumberText(number).c_str(), tag.c_str(), recordPath.c_str()) != FALSE;
}

void TraceUpdateListDownload(const std::string& updateListUrl, const std::string& updateListPath) {
  ::OutputDebugStringA("DownloadUpdateList...");
  ::OutputDebugStringA(updateListUrl.c_str());
  ::OutputDebugStringA(updateListPath.c_str());
}
