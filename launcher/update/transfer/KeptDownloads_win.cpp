#include "launcher/update/transfer/KeptDownloads_win.h"

#include <windows.h>

#include <cstring>

#include "launcher/base/ItemPaths.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/base/Trace_win.h"
#include "launcher/update/transfer/DownloadItem.h"
#include "winlib/AnsiText_win.h"
#include "winlib/Handles_win.h"

namespace {

// An info file is a few lines; anything larger is not one.
constexpr LONGLONG kInfoMaxBytes = 64 * 1024;

std::wstring SystemPath(const std::string& path) { return LongPathForm(winlib::WideFromAnsi(path)); }

std::string InfoPathOf(const std::string& target) { return target + kDownloadInfoSuffix; }

void DeleteIfThere(const std::string& path) {
  std::wstring system = SystemPath(path);
  if (!::DeleteFileW(system.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND &&
      ::GetLastError() != ERROR_PATH_NOT_FOUND) {
    TraceFailure("DeleteFileW", system.c_str());
  }
}

// What is on disk for an item, read only: how many bytes, and whether they are a whole file.
struct Kept {
  std::int64_t bytes = 0;
  bool whole = false;
  bool fits = false;  // an info that fits the item (false: whatever is there is worth nothing)
  DownloadInfo info;
};

Kept Look(const std::string& target, const std::string& url, std::int64_t declaredSize,
          const std::uint8_t* expectedSha256) {
  Kept kept;
  if (!ReadDownloadInfo(target, kept.info) || !DownloadInfoFits(kept.info, url, declaredSize, expectedSha256)) {
    return kept;
  }
  kept.fits = true;
  std::int64_t length = kept.info.length;
  std::int64_t part = FileSizeOf(PartPathOf(target));
  if (kept.info.whole) {
    // Checked whole: as the target, or as a part whose move onto it failed.
    kept.whole = FileSizeOf(target) == length || part == length;
    kept.bytes = kept.whole ? length : 0;
    return kept;
  }
  if (part <= 0 || part > length) return kept;
  // A part as long as its file came whole but was never checked: its digest decides.
  kept.whole = part == length;
  kept.bytes = part;
  return kept;
}

}  // namespace

std::string PartPathOf(const std::string& target) { return target + kDownloadPartSuffix; }

std::int64_t FileSizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool ReadDownloadInfo(const std::string& target, DownloadInfo& info) {
  winlib::UniqueFileHandle file(::CreateFileW(SystemPath(InfoPathOf(target)).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size = {};
  if (!file || !::GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > kInfoMaxBytes) {
    return false;
  }
  std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!::ReadFile(file.Get(), &text[0], static_cast<DWORD>(text.size()), &read, nullptr) || read != text.size()) {
    return false;
  }
  return ParseDownloadInfo(text, info);
}

bool WriteDownloadInfo(const std::string& target, const DownloadInfo& info) {
  std::string text = FormatDownloadInfo(info);
  DownloadInfo check;
  // A value that cannot be kept (a line break in the address) is not written at all.
  if (!ParseDownloadInfo(text, check)) {
    DeleteIfThere(InfoPathOf(target));
    return false;
  }
  std::wstring path = SystemPath(InfoPathOf(target));
  winlib::UniqueFileHandle file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!file || !::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    TraceFailure("WriteFile", path.c_str());
    file.Reset();
    ::DeleteFileW(path.c_str());
    return false;
  }
  return true;
}

void RemoveDownloadInfo(const std::string& target) { DeleteIfThere(InfoPathOf(target)); }

void ForgetDownload(const std::string& target, bool whole) {
  DeleteIfThere(InfoPathOf(target));
  DeleteIfThere(PartPathOf(target));
  if (whole) DeleteIfThere(target);
}

std::int64_t LookUpKeptDownload(DownloadItem& item) {
  item.wholeKept = false;
  if (!item.keep) return 0;
  const std::uint8_t* expected = item.hasExpectedSha256 ? item.expectedSha256 : nullptr;
  Kept kept = Look(item.targetPath, item.url, item.declaredSize, expected);
  if (kept.bytes == 0 || (!kept.whole && kept.info.validator.size() >= sizeof item.validator)) {
    // Nothing of it can be used; a target file an older run left is replaced once the
    // download is whole.
    ForgetDownload(item.targetPath, false);
    return 0;
  }
  item.wholeKept = kept.whole;
  std::memcpy(item.validator, kept.info.validator.c_str(), kept.info.validator.size() + 1);
  item.size = kept.info.length;
  item.received = kept.bytes;
  item.keptMost = kept.bytes;
  return kept.bytes;
}

std::int64_t KeptDownloadBytes(const std::string& target, const std::string& url, std::int64_t declaredSize,
                               const std::uint8_t* expectedSha256) {
  return Look(target, url, declaredSize, expectedSha256).bytes;
}

// The download folder holds only names the launcher made (ASCII), so the ANSI search serves.
void RemovePartialDownloads(const std::string& folder) {
  WIN32_FIND_DATAA found;
  winlib::UniqueFindHandle find(::FindFirstFileA((folder + "*" + kDownloadPartSuffix).c_str(), &found));
  if (!find) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsDownloadPartName(found.cFileName)) continue;
    std::string name = found.cFileName;
    std::string target = folder + name.substr(0, name.size() - std::strlen(kDownloadPartSuffix));
    // A part that was checked whole (its move failed) is a whole file, and stays.
    DownloadInfo info;
    if (ReadDownloadInfo(target, info) && info.whole) continue;
    ForgetDownload(target, false);
  } while (::FindNextFileA(find.Get(), &found));
}

void RemoveDownloadsExcept(const std::string& folder, const std::set<std::string>& keep) {
  WIN32_FIND_DATAA found;
  winlib::UniqueFindHandle find(::FindFirstFileA((folder + "*").c_str(), &found));
  if (!find) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string name = found.cFileName;
    std::string target = name;
    for (const char* suffix : {kDownloadPartSuffix, kDownloadInfoSuffix}) {
      if (EndsWithSuffix(name, suffix)) target = name.substr(0, name.size() - std::strlen(suffix));
    }
    if (keep.count(target) == 0) DeleteIfThere(folder + name);
  } while (::FindNextFileA(find.Get(), &found));
}
