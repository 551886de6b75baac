#include "launcher/update/transfer/KeptDownloads_win.h"

#include <windows.h>

#include <cstring>

#include "launcher/base/TemporaryNames.h"
#include "launcher/update/transfer/DownloadItem.h"
#include "launcher/update/transfer/PartFile_win.h"
#include "launcher/update/transfer/SourceBoard.h"
#include "winlib/Handles_win.h"

namespace {

// What is on disk for an item, read only: how many bytes, and whether they are a whole file.
struct Kept {
  std::int64_t bytes = 0;
  bool whole = false;
  bool fits = false;  // an info that fits the item (false: whatever is there is worth nothing)
  DownloadInfo info;
};

Kept Look(const std::string& target, std::int64_t declaredSize, const Sha256Digest* expectedSha256) {
  Kept kept;
  if (!ReadDownloadInfo(target, kept.info) || !DownloadInfoFits(kept.info, declaredSize, expectedSha256)) {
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

std::int64_t LookUpKeptDownload(DownloadItem& item) {
  item.wholeKept = false;
  const DownloadRequest& request = item.request;
  if (!request.keep) return 0;
  Kept kept = Look(request.target, request.declaredSize, request.expectedSha256 ? &*request.expectedSha256 : nullptr);
  if (kept.bytes == 0 || (!kept.whole && kept.info.validator.size() >= sizeof item.validator)) {
    // Nothing of it can be used; a target file an older run left is replaced once the
    // download is whole.
    ForgetDownload(request.target, false);
    return 0;
  }
  item.wholeKept = kept.whole;
  std::memcpy(item.validator, kept.info.validator.c_str(), kept.info.validator.size() + 1);
  // The address that began the part, else one on the same server: its validator is that
  // server's.
  item.sources.partAddress = -1;
  for (std::size_t i = 0; i < request.addresses.size(); ++i) {
    if (request.addresses[i] == kept.info.url) item.sources.partAddress = static_cast<int>(i);
  }
  const std::string server = SourceKeyOf(kept.info.url);
  for (std::size_t i = 0; i < request.addresses.size() && item.sources.partAddress < 0; ++i) {
    if (SourceKeyOf(request.addresses[i]) == server) item.sources.partAddress = static_cast<int>(i);
  }
  item.size = kept.info.length;
  item.received = kept.bytes;
  item.keptMost = kept.bytes;
  return kept.bytes;
}

std::int64_t KeptDownloadBytes(const std::string& target, std::int64_t declaredSize,
                               const Sha256Digest* expectedSha256) {
  return Look(target, declaredSize, expectedSha256).bytes;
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
    if (keep.count(target) == 0) DeleteDownloadFile(folder + name);
  } while (::FindNextFileA(find.Get(), &found));
}
