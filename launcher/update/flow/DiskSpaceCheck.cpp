/*
 * Works out how much room an update batch needs on the download folder's drive and on the game
 * directory's drive, and words the prompt shown when a drive has too little.
 */
#include "launcher/update/flow/DiskSpaceCheck.h"

#include "launcher/update/flow/UpdatePrompts.h"

SpaceNeeded BatchSpaceNeeded(const std::vector<std::int64_t>& packageSizes, const std::vector<std::int64_t>& keptBytes,
                             bool oneDrive) {
  SpaceNeeded needed;
  std::uint64_t largest = 0, all = 0;
  for (std::size_t i = 0; i < packageSizes.size(); ++i) {
    if (packageSizes[i] <= 0) continue;
    const std::uint64_t size = static_cast<std::uint64_t>(packageSizes[i]);
    std::uint64_t kept = i < keptBytes.size() && keptBytes[i] > 0 ? static_cast<std::uint64_t>(keptBytes[i]) : 0;
    if (kept > size) kept = size;
    needed.downloads += size - kept;
    all += size;
    if (size > largest) largest = size;
  }
  // Example: sizes {100, 300, 200} with kept {50} give downloads 50+300+200 = 550, and unpacking
  // is 300 on one drive or 600 on two.
  needed.unpacking = oneDrive ? largest : all;
  return needed;
}

std::wstring LowDiskSpaceText(const std::wstring& drive, std::uint64_t missingBytes) {
  return L"Zorvath更新需要更多磁盘空间:磁盘" + drive + L"还需要约" + ByteCountText(missingBytes) +
         L"可用空间\r\n重试:腾出空间后继续更新\r\n取消:不更新,直接启动游戏";
}
