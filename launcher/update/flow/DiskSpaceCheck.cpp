#include "launcher/update/flow/DiskSpaceCheck.h"

#include "launcher/update/flow/UpdatePrompts.h"

std::uint64_t BatchSpaceNeeded(const std::vector<std::int64_t>& packageSizes,
                               const std::vector<std::int64_t>& keptBytes) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < packageSizes.size(); ++i) {
    std::int64_t size = packageSizes[i];
    if (size <= 0) continue;
    std::int64_t kept = i < keptBytes.size() && keptBytes[i] > 0 ? keptBytes[i] : 0;
    if (kept > size) kept = size;
    total += 2 * static_cast<std::uint64_t>(size) - static_cast<std::uint64_t>(kept);
  }
  return total;
}

std::wstring LowDiskSpaceText(const std::wstring& drive, std::uint64_t missingBytes) {
  return L"Zorvath更新需要更多磁盘空间:磁盘" + drive + L"还需要约" + ByteCountText(missingBytes) +
         L"可用空间\r\n重试:腾出空间后继续更新" + kBackToLoginLine;
}
