#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "FileTree_win.h"
#include "TestFiles_win.h"
#include "launcher/update/apply/PatchPackage_win.h"
#include "winlib/Handles_win.h"

namespace {

// Made by make_patch_fixtures.py apply: the folders of tags 1.0.1 (v1) and 1.0.2 (v2), the patch
// package between them and copies of it with one byte changed.
std::string Fixture(const std::string& name) {
  std::string path = std::string("Z:") + PATCH_FIXTURES_DIR + "/" + name;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

class PatchPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    v1_ = ReadTree(Fixture("v1"));
    v2_ = ReadTree(Fixture("v2"));
    ASSERT_FALSE(v1_.empty());
    ASSERT_FALSE(v2_.empty());
  }

  // The game directory at tag 1.0.1, changed by `change` first.
  template <typename Change>
  Tree Install(Change change) {
    Tree tree = v1_;
    change(tree);
    EXPECT_TRUE(WriteTree(game_.Path(), tree));
    return tree;
  }
  Tree Install() {
    return Install([](Tree&) {});
  }

  PatchOutcome Apply(const std::string& package, ExtractionFailure& failure, const std::atomic<bool>* stop = nullptr) {
    return ApplyPatchPackage(Fixture(package).c_str(), game_.Path().c_str(), failure, stop);
  }

  ScratchFolder game_{"patch"};
  Tree v1_;
  Tree v2_;
};

TEST_F(PatchPackage, BringsTheFilesOfTheOldTagToTheNewOnes) {
  Install();
  ExtractionFailure failure;
  PatchOutcome outcome = Apply("patch.7z", failure);
  ASSERT_EQ(outcome, PatchOutcome::Applied) << PatchOutcomeName(outcome);
  // Files that are gone are the list's deletions, not the patch's; nothing else is left over.
  Tree expected = v2_;
  expected["Data\\old.txt"] = v1_.at("Data\\old.txt");
  ExpectSameTree(ReadTree(game_.Path()), expected, "patched");

  // Once applied, the files to patch are the new ones: a second run writes nothing.
  EXPECT_EQ(Apply("patch.7z", failure), PatchOutcome::OldFilesDiffer);
  EXPECT_NE(failure.path.find(L"pack.dat"), std::wstring::npos);
  ExpectSameTree(ReadTree(game_.Path()), expected, "second run");
}

TEST_F(PatchPackage, OldFilesThatDifferAreNeverPatched) {
  struct Case {
    const char* what;
    void (*change)(Tree&);
  } cases[] = {
      {"one byte changed", [](Tree& t) { t["Data\\pack.dat"][4000000] ^= 1; }},
      {"cut short", [](Tree& t) { t["Data\\pack.dat"].resize(1000); }},
      {"missing", [](Tree& t) { t.erase("Data\\pack.dat"); }},
  };
  for (const Case& c : cases) {
    RemoveTree(game_.Path());
    Tree before = Install(c.change);
    ExtractionFailure failure;
    EXPECT_EQ(Apply("patch.7z", failure), PatchOutcome::OldFilesDiffer) << c.what;
    ExpectSameTree(ReadTree(game_.Path()), before, c.what);
  }
}

TEST_F(PatchPackage, PackagesThatAreNotWhatTheySayAreNeverApplied) {
  const char* packages[] = {"damaged-5.7z",  "damaged-30.7z",        "damaged-60.7z",
                            "damaged-95.7z", "site/client-1.0.2.7z", "v1/Data/same.txt"};
  for (const char* package : packages) {
    RemoveTree(game_.Path());
    Tree before = Install();
    ExtractionFailure failure;
    EXPECT_EQ(Apply(package, failure), PatchOutcome::Damaged) << package;
    EXPECT_EQ(failure.kind, ExtractionFailureKind::Damaged) << package;
    ExpectSameTree(ReadTree(game_.Path()), before, package);
  }
  ExtractionFailure failure;
  EXPECT_EQ(Apply("no-such-package.7z", failure), PatchOutcome::Failed);
}

// A manifest naming a place outside the game folder or the launcher's own files: the package
// is damaged, nothing of it written, in the game folder or beside it.
TEST_F(PatchPackage, ManifestsThatLeaveTheGameFolderOrNameTheLaunchersFilesAreRefused) {
  // "../../outside.txt", "/outside.txt", "Data/../../../outside.txt", "LoginTarn.exe",
  // "ExpData/Updata.ini", "LOGINT~1.EXE", "~ltunpack/x", "~ltdownload/entry0-1.0.2.7z"
  for (int i = 0; i < 8; ++i) {
    const std::string package = "escape-" + std::to_string(i) + ".7z";
    RemoveTree(game_.Path());
    Tree before = Install([](Tree& tree) {
      tree["LoginTarn.exe"] = "launcher";
      tree["ExpData\\"] = "";
      tree["ExpData\\Updata.ini"] = "[Stage0]";
    });
    ExtractionFailure failure;
    EXPECT_EQ(Apply(package, failure), PatchOutcome::Damaged) << package;
    ExpectSameTree(ReadTree(game_.Path()), before, package);
    EXPECT_FALSE(PathExists(game_ / "..\\outside.txt")) << package;
    EXPECT_FALSE(PathExists(game_ / "..\\..\\outside.txt")) << package;
  }
}

TEST_F(PatchPackage, AFileInUseFailsTheRunBeforeAnyFileMoves) {
  Tree before = Install();
  // No sharing at all: the move over it is refused, as when the game holds it.
  winlib::UniqueFileHandle held(
      ::CreateFileA((game_ / "Client.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  ExtractionFailure failure;
  EXPECT_EQ(Apply("patch.7z", failure), PatchOutcome::Failed);
  EXPECT_EQ(failure.kind, ExtractionFailureKind::FileInUse);
  held.Reset();
  ExpectSameTree(ReadTree(game_.Path()), before, "file in use");
}

// Closing the launcher stops a patch between pieces: nothing of it is in place, no staged
// file is left, and the next start applies it whole.
TEST_F(PatchPackage, AStopEndsTheRunWithNothingInPlace) {
  Tree before = Install();
  std::atomic<bool> stop{true};
  ExtractionFailure failure;
  EXPECT_EQ(Apply("patch.7z", failure, &stop), PatchOutcome::Failed);
  EXPECT_EQ(failure.kind, ExtractionFailureKind::Stopped);
  ExpectSameTree(ReadTree(game_.Path()), before, "stopped");
  stop = false;
  EXPECT_EQ(Apply("patch.7z", failure, &stop), PatchOutcome::Applied);
}

}  // namespace
