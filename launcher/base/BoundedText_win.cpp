#include "launcher/base/BoundedText_win.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kChunkSize = 4096;

// Committed memory whose protection allows reading. The system's own read call is not
// enough alone: under some systems it reads reserved and no-access pages of the own process.
bool Readable(const MEMORY_BASIC_INFORMATION& region) {
  if (region.State != MEM_COMMIT || (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0) return false;
  const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                         PAGE_EXECUTE_WRITECOPY;
  return (region.Protect & readable) != 0;
}

}  // namespace

bool CopyTextAt(const void* address, std::size_t maxLength, std::string& text) {
  if (address == nullptr) return false;
  std::string copy;
  auto at = reinterpret_cast<std::uintptr_t>(address);
  char chunk[kChunkSize];
  while (copy.size() < maxLength) {
    MEMORY_BASIC_INFORMATION region = {};
    if (::VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) == 0 || !Readable(region)) {
      return false;
    }
    std::uintptr_t regionEnd = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    std::size_t size = kChunkSize;
    if (size > regionEnd - at) size = static_cast<std::size_t>(regionEnd - at);
    if (size > maxLength - copy.size()) size = maxLength - copy.size();
    // Read through the system as well, so memory freed meanwhile fails the copy cleanly.
    SIZE_T got = 0;
    if (!::ReadProcessMemory(::GetCurrentProcess(), reinterpret_cast<const void*>(at), chunk, size, &got) ||
        got != size) {
      return false;
    }
    const void* end = std::memchr(chunk, '\0', size);
    if (end != nullptr) {
      copy.append(chunk, static_cast<const char*>(end) - chunk);
      text = std::move(copy);
      return true;
    }
    copy.append(chunk, size);
    at += size;
  }
  return false;
}
