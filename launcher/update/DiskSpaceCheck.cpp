/*
 * Works out how many bytes a client batch needs on disk and how many are missing, and builds the
 * text that tells the player. SpaceNeeded counts each package twice, once for the stored archive
 * and once for its unpacked content. Its sums are capped at the largest 64-bit value instead of
 * wrapping around. SpaceShort and DiskSpaceText turn that figure into the message.
 */
#include "launcher/update/DiskSpaceCheck.h"

#include <cwctype>
#include <limits>

#include "launcher/update/ApplyFailurePrompt.h"

namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;

std::uint64_t AddCapped(std::uint64_t a, std::uint64_t b) {
  // Returns the maximum instead of wrapping when a + b would exceed it.
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

std::uint64_t SpaceNeeded(const std::vector<PackageSpace>& packages) {
  std::uint64_t needed = 0;
  for (const PackageSpace& package : packages) {
    std::uint64_t size = package.packageSize > 0 ? static_cast<std::uint64_t>(package.packageSize) : 0;
    // An unknown package size counts as 0, and any negative unpacked size falls back to the
    // package size, so a 100 MB package of unknown unpacked size needs 200 MB.
    std::uint64_t unpacked = package.unpackedSize >= 0 ? static_cast<std::uint64_t>(package.unpackedSize) : size;
    needed = AddCapped(needed, AddCapped(size, unpacked));
  }
  return needed;
}

std::uint64_t SpaceShort(std::uint64_t needed, std::uint64_t freeBytes) {
  return needed > freeBytes ? needed - freeBytes : 0;
}

std::wstring DriveText(const std::wstring& path) {
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') {
    return std::wstring(1, static_cast<wchar_t>(std::towupper(path[0]))) + L":";
  }
  if (path.compare(0, 2, L"\\\\") == 0) {
    // For "\\server\share\dir" the first search finds the backslash after the server and the
    // second the one after the share, and everything before it is kept. When either search fails,
    // substr up to npos keeps the whole path.
    std::size_t server = path.find(L'\\', 2);
    std::size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
    return path.substr(0, share);
  }
  return path;
}

std::wstring DiskSpaceText(const std::wstring& gameDirectory, std::uint64_t shortBytes) {
  // Less than a megabyte is still said in megabytes: the player frees at least that much.
  std::uint64_t shown = shortBytes < kMegabyte ? kMegabyte : shortBytes;
  return L"Zorvath无法开始更新:磁盘" + DriveText(gameDirectory) + L"空间不足\r\n还需要约" + ByteCountText(shown) +
         L"可用空间\r\n重试:腾出空间后再次检查\r\n取消:返回登录页面,不启动游戏";
}
