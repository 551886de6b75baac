#include "launcher/update/flow/ApplyFailurePrompt.h"

#include <cwctype>

namespace {

// The failing file's drive; the game directory's when the failure names no path.
std::wstring DriveOf(const std::wstring& path, const std::wstring& fallback) {
  std::wstring drive = DriveName(path);
  return drive.empty() ? DriveName(fallback) : drive;
}

bool StartsWithFolder(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() <= folder.size()) return false;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (std::towlower(path[i]) != std::towlower(folder[i])) return false;
  }
  return true;
}

// A path below the game directory as the player knows it there; any other whole.
std::wstring InGame(const std::wstring& path, const std::wstring& gameDirectory) {
  return StartsWithFolder(path, gameDirectory) ? path.substr(gameDirectory.size()) : path;
}

}  // namespace

bool NeedsFreshArchive(const ExtractionFailure& failure) { return failure.kind == ExtractionFailureKind::Damaged; }

std::wstring ApplyFailureText(const ExtractionFailure& failure, const std::wstring& packageName,
                              const std::wstring& gameDirectory) {
  std::wstring text = L"Zorvath更新失败:";
  switch (failure.kind) {
    case ExtractionFailureKind::DiskFull: {
      std::wstring drive = DriveOf(failure.path, gameDirectory);
      text += L"磁盘" + drive + L"空间不足";
      if (failure.bytesNeeded > 0) text += L"\r\n还需要约" + ByteCountText(failure.bytesNeeded) + L"可用空间";
      text += L"\r\n重试:腾出空间后重新安装更新";
      break;
    }
    case ExtractionFailureKind::FileInUse:
      text += L"文件" + InGame(failure.path, gameDirectory) + L"正在被其他程序使用\r\n重试:关闭该程序后重新安装更新";
      break;
    case ExtractionFailureKind::Damaged:
      text += L"更新包" + packageName + L"已损坏\r\n重试:重新下载更新包";
      break;
    case ExtractionFailureKind::None:
    case ExtractionFailureKind::Stopped:
    case ExtractionFailureKind::Other: {
      // The system would not write or move a file: the package itself is sound, so it is
      // unpacked again rather than fetched again.
      text += L"更新包" + packageName + L"无法安装";
      if (StartsWithFolder(failure.path, gameDirectory)) text += L":文件" + InGame(failure.path, gameDirectory);
      if (failure.systemError != 0) text += L"(错误" + std::to_wstring(failure.systemError) + L")";
      text += L"\r\n重试:重新安装更新";
      break;
    }
  }
  return text + kBackToLoginLine;
}
