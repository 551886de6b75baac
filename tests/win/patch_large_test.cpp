#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AddressSpace_win.h"
#include "TestFiles_win.h"
#include "launcher/update/apply/PatchPackage_win.h"
#include "winlib/Handles_win.h"

namespace {

// The players' launcher must patch within 600 MB of address space; at rest, with its login
// page shown, it already holds about 350 MB under Wine (bench/delta_bench.sh prints both).
// What a patch adds must fit in the rest, whatever the size of the file.
constexpr std::uint64_t kPatchShareBound = 250u << 20;

// Made by make_patch_fixtures.py large: the pack at tags 1.0.1 (v1) and 1.0.2 (v2) and the
// patch package between them.
std::string Fixture(const std::string& name) {
  std::string path = std::string("Z:") + PATCH_LARGE_DIR + "/" + name;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Same length and bytes, read a megabyte at a time.
bool SameFile(const std::string& a, const std::string& b) {
  winlib::UniqueFileHandle fa(
      ::CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  winlib::UniqueFileHandle fb(
      ::CreateFileA(b.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    DWORD ra = 0, rb = 0;
    if (!::ReadFile(fa.Get(), ba.data(), static_cast<DWORD>(ba.size()), &ra, nullptr) ||
        !::ReadFile(fb.Get(), bb.data(), static_cast<DWORD>(bb.size()), &rb, nullptr) || ra != rb ||
        std::memcmp(ba.data(), bb.data(), ra) != 0) {
      return false;
    }
    if (ra == 0) return true;
  }
}

TEST(PatchLargeFile, HalfAGigabyteWithinTheAddressSpaceLeftBesideTheLauncher) {
  ScratchFolder game("patchlarge");
  ASSERT_TRUE(::CreateDirectoryA((game / "Data").c_str(), nullptr));
  ASSERT_TRUE(::CopyFileA(Fixture("v1/Data/pack.dat").c_str(), (game / "Data\\pack.dat").c_str(), TRUE));

  const std::uint64_t before = AddressSpaceInUse(::GetCurrentProcess());
  AddressSpacePeak peak;
  ExtractionFailure failure;
  PatchOutcome outcome = ApplyPatchPackage(Fixture("patch.7z").c_str(), game.Path().c_str(), failure);
  const std::uint64_t most = peak.Stop();
  ASSERT_EQ(outcome, PatchOutcome::Applied) << PatchOutcomeName(outcome);
  EXPECT_TRUE(SameFile(game / "Data\\pack.dat", Fixture("v2/Data/pack.dat")));

  EXPECT_LT(most - before, kPatchShareBound);
  std::printf("address space: %.1f MiB before, %.1f MiB at the most while patching (%u-bit)\n",
              static_cast<double>(before) / 1048576.0, static_cast<double>(most) / 1048576.0,
              static_cast<unsigned>(sizeof(void*) * 8));
}

}  // namespace
