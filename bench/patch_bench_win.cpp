// Applies one patch package to a game directory with ApplyPatchPackage and prints how long
// that took, the outcome, and what the process held at its peak: working set and address
// space (what the program holds, sampled while the patch runs), for
// bench/delta_bench.sh. With --address-space-of it prints what running processes of an
// image name hold instead; with --plan, what a launcher whose record holds entry 0 at a tag
// fetches for it from a list (one line per package, in the order they apply).
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "launcher/update/apply/PatchPackage_win.h"
#include "launcher/update/list/ClientUpdatePlan.h"
#include "launcher/update/list/UpdateListText.h"
#include "tests/win/support/AddressSpace_win.h"
#include "winlib/Handles_win.h"

namespace {

double Mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

// The address space of every running process of that image name (the launcher at rest,
// for the figure a patch adds to).
int MeasureProcesses(const char* imageName) {
  winlib::UniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  int found = 0;
  for (BOOL more = ::Process32First(snapshot.Get(), &entry); more; more = ::Process32Next(snapshot.Get(), &entry)) {
    if (::lstrcmpiA(entry.szExeFile, imageName) != 0) continue;
    winlib::UniqueKernelHandle process(
        ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID));
    if (!process) continue;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(process.Get(), &counters, sizeof counters);
    std::printf("process=%lu address_space_mb=%.1f working_set_mb=%.1f\n", entry.th32ProcessID,
                Mb(AddressSpaceInUse(process.Get())), Mb(counters.WorkingSetSize));
    ++found;
  }
  return found > 0 ? 0 : 1;
}

// A record that holds entry 0 at one tag.
class OneTag final : public RecordedTags {
 public:
  explicit OneTag(std::string tag) : tag_(std::move(tag)) {}
  std::string PackageTag(int number) const override { return number == 0 ? tag_ : std::string(); }
  std::string DeletionTag(int) const override { return std::string(); }

 private:
  std::string tag_;
};

int PrintPlan(const char* listPath, const char* tag) {
  std::string text;
  winlib::UniqueFileHandle file(
      ::CreateFileA(listPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  char buffer[65536];
  DWORD got = 0;
  while (file && ::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got != 0) text.append(buffer, got);
  ClientUpdateReading reading = ReadClientUpdatePlan(UpdateListText(text), OneTag(tag), "All", false, {});
  for (const PlannedPackage& package : reading.plan.packages) {
    if (package.number != 0) continue;
    std::printf("fetch=%s size=%lld patch=%d from=%s to=%s\n", package.Fetched().url.c_str(),
                static_cast<long long>(package.Fetched().size), package.IsPatch() ? 1 : 0,
                package.IsPatch() ? package.patch->fromTag.c_str() : "-", package.tag.c_str());
  }
  return reading.plan.packages.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--address-space-of") == 0) return MeasureProcesses(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--plan") == 0) return PrintPlan(argv[2], argv[3]);
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: patch_bench PATCH.7z GAME-DIRECTORY | patch_bench --address-space-of IMAGE.exe | "
                 "patch_bench --plan LIST TAG\n");
    return 2;
  }
  const std::uint64_t before = AddressSpaceInUse(::GetCurrentProcess());
  AddressSpacePeak peak;
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  ExtractionFailure failure;
  PatchOutcome outcome = ApplyPatchPackage(argv[1], argv[2], failure);
  ::QueryPerformanceCounter(&end);
  const std::uint64_t peakAddressSpace = peak.Stop();
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  std::printf(
      "outcome=%s seconds=%.3f peak_working_set_mb=%.1f peak_address_space_mb=%.1f address_space_before_mb=%.1f "
      "pointer_bits=%u\n",
      PatchOutcomeName(outcome),
      static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart),
      Mb(counters.PeakWorkingSetSize), Mb(peakAddressSpace), Mb(before), static_cast<unsigned>(sizeof(void*) * 8));
  return outcome == PatchOutcome::Applied ? 0 : 1;
}
