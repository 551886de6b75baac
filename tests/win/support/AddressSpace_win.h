#pragma once

#include <atomic>
#include <cstdint>

#include "winlib/Handles_win.h"

// The address space a process holds: every region that is not free, except the large
// ranges Wine keeps reserved in a 32-bit process for its later allocations (a program's own
// reservations, stacks and heap segments, are a few megabytes; its large blocks are
// committed or mapped). Wine's virtual size counters report its whole Unix process instead.
std::uint64_t AddressSpaceInUse(HANDLE process);

// Samples this process's address space every millisecond from a thread of its own while it
// lives: mappings come and go between two calls, so only sampling sees their peak.
class AddressSpacePeak {
 public:
  AddressSpacePeak();
  ~AddressSpacePeak();
  AddressSpacePeak(const AddressSpacePeak&) = delete;
  AddressSpacePeak& operator=(const AddressSpacePeak&) = delete;
  // The highest sample so far; the thread stops at the first call.
  std::uint64_t Stop();

 private:
  static DWORD WINAPI Sample(void* self);
  std::atomic<bool> running_{true};
  std::atomic<std::uint64_t> peak_{0};
  winlib::UniqueKernelHandle thread_;
};
