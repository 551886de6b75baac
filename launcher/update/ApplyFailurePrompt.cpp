/*
 * Builds the message-box text for an update that could not be applied. The wording depends on the
 * kind of extraction failure: a full disk, a file held by another program, or any other kind,
 * which is reported as a damaged package. Every text ends with the same line saying what
 * cancelling does. NeedsFreshArchive tells the caller which failures call for downloading the
 * package again. ByteCountText formats sizes both here and in the disk-space message.
 */
#include "launcher/update/ApplyFailurePrompt.h"

#include <cwchar>
#include <cwctype>

namespace {

constexpr wchar_t kRetryAndCancelTail[] = L"\r\n取消:返回登录页面,不启动游戏";

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Uses the failing path's drive, or the game directory's when the path has none, upper-cased with
// a colon, e.g. "c:\x" gives "C:". Paths with no drive letter, such as UNC paths, give an empty
// string.
std::wstring DriveOf(const std::wstring& path, const std::wstring& fallback) {
  for (const std::wstring* candidate : {&path, &fallback}) {
    if (candidate->size() >= 2 && IsDriveLetter((*candidate)[0]) && (*candidate)[1] == L':') {
      std::wstring drive(1, static_cast<wchar_t>(std::towupper((*candidate)[0])));
      return drive + L":";
    }
  }
  return L"";
}

bool StartsWithFolder(const std::wstring& path, const std::wstring& folder) {
  // The path must be strictly longer than the folder, so the relative part cut off later is never
  // empty. Characters are compared without regard to case.
  if (folder.empty() || path.size() <= folder.size()) return false;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (std::towlower(path[i]) != std::towlower(folder[i])) return false;
  }
  return true;
}

}  // namespace

std::wstring ByteCountText(unsigned long long bytes) {
  constexpr unsigned long long kKilo = 1024;
  constexpr unsigned long long kMega = kKilo * 1024;
  constexpr unsigned long long kGiga = kMega * 1024;
  wchar_t text[32];
  if (bytes < kMega) {
    // Below 1 MiB the value is whole kilobytes rounded up, so 1 byte shows as "1 KB" and 0 as "0
    // KB".
    std::swprintf(text, 32, L"%llu KB", (bytes + kKilo - 1) / kKilo);
  } else {
    unsigned long long unit = bytes < kGiga ? kMega : kGiga;
    // Tenths of the unit, rounded up.
    unsigned long long tenths = (bytes * 10 + unit - 1) / unit;
    std::swprintf(text, 32, L"%llu.%llu %ls", tenths / 10, tenths % 10, unit == kMega ? L"MB" : L"GB");
  }
  return text;
}

bool NeedsFreshArchive(const ExtractionFailure& failure) {
  // Only disk-full and file-in-use failures keep the archive usable; every other kind calls for a
  // new download.
  return failure.kind != ExtractionFailureKind::DiskFull && failure.kind != ExtractionFailureKind::FileInUse;
}

std::wstring ApplyFailureText(const ExtractionFailure& failure, const std::wstring& packageName,
                              const std::wstring& gameDirectory) {
  std::wstring text = L"Zorvath更新失败:";
  switch (failure.kind) {
    case ExtractionFailureKind::DiskFull: {
      std::wstring drive = DriveOf(failure.path, gameDirectory);
      text += L"磁盘" + drive + L"空间不足";
      // The line with the space still needed appears only when the failure carries a positive byte
      // count.
      if (failure.bytesNeeded > 0) text += L"\r\n还需要约" + ByteCountText(failure.bytesNeeded) + L"可用空间";
      text += L"\r\n重试:腾出空间后重新安装更新";
      break;
    }
    case ExtractionFailureKind::FileInUse: {
      // A path inside the game directory is shown relative to it; any other path is shown whole.
      std::wstring file =
          StartsWithFolder(failure.path, gameDirectory) ? failure.path.substr(gameDirectory.size()) : failure.path;
      text += L"文件" + file + L"正在被其他程序使用\r\n重试:关闭该程序后重新安装更新";
      break;
    }
    default:
      text += L"更新包" + packageName + L"已损坏\r\n重试:重新下载更新包";
      break;
  }
  return text + kRetryAndCancelTail;
}
