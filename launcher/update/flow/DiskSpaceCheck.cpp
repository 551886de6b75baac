#include "launcher/update/flow/DiskSpaceCheck.h"

#include "launcher/update/flow/UpdatePrompts.h"

std::uint64_t BatchSpaceNeeded(const std::vector<std::int64_t>& packageSizes) {
  std::uint64_t total = 0;
  for (std::int64_t size : packageSizes) {
    if (size > 0) total += 2 * static_cast<std::uint64_t>(size);
  }
  return total;
}

std::wstring LowDiskSpaceText(const std::wstring& drive, std::uint64_t missingBytes) {
  return L"Zorvath更新需要更多磁盘空间:磁盘" + drive + L"还需要约" + ByteCountText(missingBytes) +
         L"可用空间\r\n重试:腾出空间后继续更新" + kBackToLoginLine;
}
