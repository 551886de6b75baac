#include "launcher/update/transfer/KeptDownloads_win.h"

#include <windows.h>

#include <cstring>
#include <map>

#include "launcher/base/OwnFolder_win.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/update/transfer/DownloadItem.h"
#include "launcher/update/transfer/PartFile_win.h"
#include "launcher/update/transfer/SourceBoard.h"
#include "winlib/AnsiText_win.h"
#include "winlib/Handles_win.h"

namespace {

winlib::CriticalSection rememberedLock;
std::map<std::string, Sha256Digest>& Remembered() {
  static std::map<std::string, Sha256Digest> digests;
  return digests;
}

// The digest a kept whole file is held to: the list's, or the one this run saw.
bool DigestToHoldTo(const std::string& target, const Sha256Digest* expectedSha256, Sha256Digest& digest) {
  if (expectedSha256 != nullptr) {
    digest = *expectedSha256;
    return true;
  }
  winlib::Lock hold(rememberedLock);
  auto found = Remembered().find(target);
  if (found == Remembered().end()) return false;
  digest = found->second;
  return true;
}

// What is on disk for an item, read only; `digest` the one a whole file is held to.
KeptDownload Look(const std::string& target, std::int64_t declaredSize, const Sha256Digest* expectedSha256,
                  DownloadInfo& info, Sha256Digest& digest) {
  const Sha256Digest* holdTo = DigestToHoldTo(target, expectedSha256, digest) ? &digest : nullptr;
  bool fits = ReadDownloadInfo(target, info) && DownloadInfoFits(info, declaredSize, holdTo);
  return JudgeKeptDownload(fits ? &info : nullptr, FileSizeOf(target), FileSizeOf(PartPathOf(target)), holdTo);
}

}  // namespace

void RememberWholeDownload(const std::string& target, const Sha256Digest& digest) {
  winlib::Lock hold(rememberedLock);
  Remembered()[target] = digest;
}

std::int64_t LookUpKeptDownload(DownloadItem& item) {
  item.wholeKept = false;
  const DownloadRequest& request = item.request;
  if (!request.keep) return 0;
  DownloadInfo info;
  Sha256Digest digest{};
  KeptDownload kept = Look(request.target, request.declaredSize,
                           request.expectedSha256 ? &*request.expectedSha256 : nullptr, info, digest);
  if (kept.bytes == 0 || (!kept.whole && info.validator.size() >= sizeof item.validator) ||
      (kept.fromTarget && !TargetBackToPart(request.target)) ||
      (kept.dropLastByte && !TruncatePart(request.target, kept.bytes))) {
    // Nothing of it can be used; a target file an older run left is replaced once the
    // download is whole.
    ForgetDownload(request.target, false);
    return 0;
  }
  item.wholeKept = kept.whole;
  item.wholeDigest = digest;
  std::memcpy(item.validator, info.validator.c_str(), info.validator.size() + 1);
  // The address that began the part, else one on the same server: its validator is that
  // server's.
  item.sources.partAddress = -1;
  for (std::size_t i = 0; i < request.addresses.size(); ++i) {
    if (request.addresses[i] == info.url) item.sources.partAddress = static_cast<int>(i);
  }
  const std::string server = SourceKeyOf(info.url);
  for (std::size_t i = 0; i < request.addresses.size() && item.sources.partAddress < 0; ++i) {
    if (SourceKeyOf(request.addresses[i]) == server) item.sources.partAddress = static_cast<int>(i);
  }
  item.size = info.length;
  item.received = kept.bytes;
  item.keptMost = kept.bytes;
  return kept.bytes;
}

std::int64_t KeptDownloadBytes(const std::string& target, std::int64_t declaredSize,
                               const Sha256Digest* expectedSha256) {
  DownloadInfo info;
  Sha256Digest digest{};
  return Look(target, declaredSize, expectedSha256, info, digest).bytes;
}

// The download folder holds only names the launcher made (ASCII), so the ANSI search serves.
// It is emptied only when it is a real folder, held meanwhile: never through a link.
void RemovePartialDownloads(const std::string& folder) {
  OwnFolder hold;
  if (hold.Open(winlib::WideFromAnsi(folder)) != OwnFolder::State::Real) return;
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
  OwnFolder hold;
  if (hold.Open(winlib::WideFromAnsi(folder)) != OwnFolder::State::Real) return;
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
