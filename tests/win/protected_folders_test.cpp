// The launcher's own folders in the game folder against what anyone who can write the game
// folder could put there (tests/support/linked_folders.sh makes the links): a link in the
// place of ~ltunpack or ~ltdownload is never emptied or written through, a staging ledger's
// line naming another drive's folder or a share is ignored, and the launcher's files are
// its own by the short names this system gives them.
#include <gtest/gtest.h>
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "FileTree_win.h"
#include "TestFiles_win.h"
#include "launcher/archive/ArchiveExtractor_win.h"
#include "launcher/base/LauncherFiles.h"
#include "launcher/base/OwnFolder_win.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/update/apply/PatchPackage_win.h"
#include "launcher/update/flow/UpdateDownloads_win.h"
#include "launcher/update/transfer/KeptDownloads_win.h"
#include "launcher/update/transfer/TemporaryFiles_win.h"
#include "winlib/AnsiText_win.h"

namespace {

std::string InWine(const std::string& linuxPath) {
  std::string path = "Z:" + linuxPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// A game folder of the fixture, and the folder its link leads to (both ending in "\").
std::string Game(const std::string& name) { return InWine(std::string(LINKED_FOLDERS_DIR) + "/" + name + "/"); }
std::string Elsewhere(const std::string& name) { return Game("elsewhere/" + name); }

// Files of someone else's, where the link leads.
const Tree kTheirs = {{"keep.txt", "not the launcher's"},
                      {"00001234.tmp", "named like a staged file"},
                      {"entry0-1.0.1.7z", "named like a download"},
                      {"entry0-1.0.1.7z.ltpart", "named like a part"},
                      {std::string(kStagingLedgerName), "C:\\\r\n"}};

OwnFolder::State StateOf(const std::string& folder) { return OwnFolder().Open(winlib::WideFromAnsi(folder)); }

TEST(ProtectedFolders, ALinkedStagingFolderIsNeverEmptiedAtStart) {
  const std::string game = Game("leftovers");
  ASSERT_TRUE(WriteTree(Elsewhere("leftovers"), kTheirs));
  // Wine shows a link to a folder as a reparse point by its name.
  ASSERT_EQ(StateOf(game + kExtractStagingFolder), OwnFolder::State::Link);
  RemoveLeftoverTemporaryFiles(game, std::string());
  ExpectSameTree(ReadTree(Elsewhere("leftovers")), kTheirs, "where the staging folder's link leads");
}

TEST(ProtectedFolders, NothingIsUnpackedOrPatchedThroughALinkedStagingFolder) {
  // A file to replace, so the package's files go through the staging folder.
  const std::string extractGame = Game("extract");
  ASSERT_TRUE(WriteTree(extractGame, Tree{{"a.txt", "the old a"}}));
  ExtractionFailure failure;
  std::string archive = InWine(std::string(ARCHIVE_FIXTURES_DIR) + "/three.7z");
  EXPECT_FALSE(ExtractArchive(archive.c_str(), extractGame.c_str(), failure));
  EXPECT_NE(failure.kind, ExtractionFailureKind::None);
  EXPECT_TRUE(ReadTree(Elsewhere("extract")).empty()) << Names(ReadTree(Elsewhere("extract")));
  std::string a;
  EXPECT_TRUE(ReadWholeFile(extractGame + "a.txt", a) && a == "the old a") << a;

  const std::string patchGame = Game("patch");
  const Tree v1 = ReadTree(InWine(std::string(PATCH_FIXTURES_DIR) + "/v1"));
  ASSERT_FALSE(v1.empty());
  ASSERT_TRUE(WriteTree(patchGame, v1));
  std::string patch = InWine(std::string(PATCH_FIXTURES_DIR) + "/patch.7z");
  EXPECT_EQ(ApplyPatchPackage(patch.c_str(), patchGame.c_str(), failure), PatchOutcome::Failed);
  EXPECT_TRUE(ReadTree(Elsewhere("patch")).empty()) << Names(ReadTree(Elsewhere("patch")));
  for (const auto& file : v1) {
    std::string bytes;
    if (file.first.back() == '\\') continue;
    EXPECT_TRUE(ReadWholeFile(patchGame + file.first, bytes) && bytes == file.second) << file.first;
  }
}

TEST(ProtectedFolders, ALinkedDownloadFolderIsNeverEmptiedNorDownloadedInto) {
  const std::string game = Game("downloads");
  const std::string downloads = game + kDownloadFolder + "\\";
  ASSERT_TRUE(WriteTree(Elsewhere("downloads"), kTheirs));
  RemovePartialDownloads(downloads);
  RemoveDownloadsExcept(downloads, {});
  ExpectSameTree(ReadTree(Elsewhere("downloads")), kTheirs, "after the download folder was cleared");
  // The link itself may go (Windows removes a junction alone); what it leads to stays, and
  // only a real folder is downloaded into.
  std::string folder;
  if (DownloadFolderOf(game, folder)) {
    EXPECT_EQ(StateOf(folder), OwnFolder::State::Real);
  }
  ExpectSameTree(ReadTree(Elsewhere("downloads")), kTheirs, "after the download folder was asked for");
}

// The staging ledger names the staging folders of other volumes; any other line is ignored,
// whatever folder of that name it leads to.
TEST(ProtectedFolders, LedgerLinesForOtherPlacesAreIgnored) {
  ScratchFolder game("ledger");                                                            // on drive C:
  const std::string otherDrive = Game("elsewhere/ledger") + kExtractStagingFolder + "\\";  // drive Z:
  const std::string share = std::string("\\\\localhost\\share\\") + kExtractStagingFolder + "\\";
  const std::string ours = game / "Data\\" + kExtractStagingFolder + "\\";
  ASSERT_TRUE(WriteTree(otherDrive, Tree{{"keep.txt", "another drive's"}}));
  ASSERT_TRUE(WriteTree(share, Tree{{"keep.txt", "a share's"}})) << "no share at " << share;
  ASSERT_TRUE(WriteTree(game / "Data", Tree{}));
  ASSERT_TRUE(WriteTree(ours, Tree{{"00000001.tmp", "left by a killed run"}}));
  const std::string ledger = otherDrive + "\r\n" + share + "\r\n" + ours + "\r\n";
  ASSERT_TRUE(WriteTree(game / kExtractStagingFolder, Tree{{std::string(kStagingLedgerName), ledger}}));

  RemoveLeftoverTemporaryFiles(game.Path(), std::string());
  EXPECT_TRUE(PathExists(otherDrive + "keep.txt"));
  EXPECT_TRUE(PathExists(share + "keep.txt"));
  EXPECT_FALSE(PathExists(ours));
  EXPECT_FALSE(PathExists(game / kExtractStagingFolder));
  RemoveTree(share);
}

// Whatever short name this system gives the launcher's files and folders, it is theirs.
TEST(ProtectedFolders, TheLaunchersFilesByTheirShortNames) {
  ScratchFolder game("short");
  const std::vector<std::string> names = {kInstalledLauncherName, kLauncherSettingsName, kLauncherDataFolder,
                                          kDownloadFolder, kExtractStagingFolder};
  for (const std::string& name : names) {
    const bool folder = name == kLauncherDataFolder || name == kDownloadFolder || name == kExtractStagingFolder;
    ASSERT_TRUE(WriteTree(game.Path(), folder ? Tree{{name + "\\", ""}} : Tree{{name, "x"}})) << name;
    wchar_t shortPath[MAX_PATH] = {};
    const std::wstring longPath = winlib::WideFromAnsi(game / name);
    ASSERT_NE(::GetShortPathNameW(longPath.c_str(), shortPath, MAX_PATH), 0u) << name;
    std::wstring shortName = shortPath;
    shortName = shortName.substr(shortName.rfind(L'\\') + 1);
    std::cout << "FIGURE short name of " << name << ": " << winlib::AnsiFromWide(shortName.c_str()) << "\n";
    EXPECT_TRUE(IsLauncherOwnedPath(shortName + (folder ? L"\\x" : L""))) << winlib::AnsiFromWide(shortName.c_str());
    EXPECT_TRUE(IsLauncherOwnedPath(winlib::AnsiFromWide(shortName.c_str())))
        << winlib::AnsiFromWide(shortName.c_str());
  }
}

}  // namespace
