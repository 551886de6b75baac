/*
 * Measures how much address space a process holds by walking its regions with VirtualQueryEx.
 * AddressSpacePeak tracks the highest such figure from a sampling thread that runs from
 * construction until Stop.
 */
#include "AddressSpace_win.h"

namespace {

// 32u << 20 is 32 MiB; reserved private regions at least this large are left out of the count.
constexpr std::uint64_t kWineStockBytes = 32u << 20;

}  // namespace

std::uint64_t AddressSpaceInUse(HANDLE process) {
  std::uint64_t used = 0;
  MEMORY_BASIC_INFORMATION region;
  const char* address = nullptr;
  // Each query describes the region holding `address`. The walk starts at 0 and steps region by
  // region until a query fails past the top of the space.
  while (::VirtualQueryEx(process, address, &region, sizeof region) == sizeof region) {
    bool stock = region.State == MEM_RESERVE && region.Type == MEM_PRIVATE && region.RegionSize >= kWineStockBytes;
    if (region.State != MEM_FREE && !stock) used += region.RegionSize;
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    // Stops when the next address does not move forward, as when base plus size wraps around.
    if (next <= address) break;
    address = next;
  }
  return used;
}

// peak_ is declared before thread_, so it holds a first sample before the thread can read it.
AddressSpacePeak::AddressSpacePeak()
    : peak_(AddressSpaceInUse(::GetCurrentProcess())), thread_(::CreateThread(nullptr, 0, Sample, this, 0, nullptr)) {}

AddressSpacePeak::~AddressSpacePeak() { Stop(); }

std::uint64_t AddressSpacePeak::Stop() {
  // Clearing running_ lets the sampler leave its loop within about a millisecond. The handle is
  // reset afterwards, so a second Stop, or the destructor, just returns the peak.
  running_.store(false);
  if (thread_) {
    ::WaitForSingleObject(thread_.Get(), INFINITE);
    thread_.Reset();
  }
  return peak_.load();
}

DWORD WINAPI AddressSpacePeak::Sample(void* self) {
  AddressSpacePeak& peak = *static_cast<AddressSpacePeak*>(self);
  while (peak.running_.load()) {
    std::uint64_t used = AddressSpaceInUse(::GetCurrentProcess());
    // A load followed by a store is enough here, because after construction only this thread
    // writes peak_.
    if (used > peak.peak_.load()) peak.peak_.store(used);
    ::Sleep(1);
  }
  return 0;
}
