// Patch releases on the update road, with the real window, queue, apply thread and site, and
// packages made by the publishing tool at test time (make_patch_fixtures.py road): a player
// one tag behind fetches only the patch package and ends with the new tag's files; players
// two and three tags behind fetch only the chain of patches the tool's list offers them;
// whatever keeps a patch from being applied (a file of the player's changed, a patch the
// signed list does not vouch for, a damaged step of a chain) brings the full package at once,
// without a box; a list in the plain form only brings a player two tags behind the full
// package; a drive with room for the full package but not for a patch's staging gets the full
// package without the patch being fetched.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DebugOutput_win.h"
#include "Endpoints.h"
#include "FileTree_win.h"
#include "LauncherUnderTest_win.h"
#include "ListSigning_win.h"
#include "RootFixture_win.h"
#include "UpdateTestSupport_win.h"
#include "launcher/update/list/SignatureFormats.h"

namespace {

const std::string kSignedListPath = "downloads/UpdataAll/Updata_Brannock/list.txt.sig";
const char kFull[] = "client-1.0.3.7z";
const char kPatch[] = "client-1.0.3-from-1.0.2.7z";
// The steps of the chains to 1.0.3.
const char kPatch12[] = "client-1.0.2-from-1.0.1.7z";
const char kPatch01[] = "client-1.0.1-from-1.0.0.7z";
// What the launcher downloads them as.
const char kFullDownload[] = "~ltdownload\\entry0-1.0.3.7z";
const char kPatchDownload[] = "~ltdownload\\patch0-1.0.3~1.0.2.7z";

std::string Fixture(const std::string& name) {
  std::string path = std::string("Z:") + PATCH_ROAD_DIR + "/" + name;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string SiteFile(const std::string& name) { return OperatorSitePath("downloads/patchroad/" + name); }

long long FileSizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// True when the launcher wrote exactly `text` to the debugger.
bool Traced(const DebugOutputCapture& traces, const std::string& text) {
  std::vector<std::string> texts = traces.Texts();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// What the site sent of the two packages of 1.0.3 during a login, and of any file of the road.
struct Sent {
  std::vector<ServedRequest> patch;
  std::vector<ServedRequest> full;
  AccessLogTail log;
  std::vector<ServedRequest> Of(const std::string& name) const { return Served(log, "/patchroad/" + name); }
};

// The list the publishing tool wrote for a road folder ("site", "room"), its addresses on the
// operator site.
std::string ToolList(const std::string& folder) {
  std::string text;
  ReadWholeFile(Fixture(folder + "/list.txt"), text);
  const std::string made = "http://127.0.0.1:1/", served = std::string(LOGINTARN_DOWNLOADS) + "/";
  for (std::size_t at = 0; (at = text.find(made, at)) != std::string::npos; at += served.size()) {
    text.replace(at, made.size(), served);
  }
  return text;
}

class PatchRoad : public LauncherRoadTest {
 protected:
  PatchRoad()
      : LauncherRoadTest({"Data\\pack.dat", "Data\\notes.txt", "Data\\only-v1.txt", "Data\\new-in-v3.txt",
                          kFullDownload, kPatchDownload}) {}
  void SetUp() override {
    LauncherRoadTest::SetUp();
    ::CreateDirectoryA(OperatorSitePath("downloads/patchroad").c_str(), nullptr);
    for (const char* name : {kFull, kPatch, kPatch12, kPatch01}) {
      ASSERT_TRUE(::CopyFileA(Fixture(std::string("site/") + name).c_str(), SiteFile(name).c_str(), FALSE)) << name;
    }
    v3_ = ReadTree(Fixture("v3"));
    ASSERT_FALSE(v3_.empty());
  }
  void TearDown() override {
    LauncherRoadTest::TearDown();
    ::DeleteFileA(OperatorSitePath(kSignedListPath).c_str());
    window_.UpdateRunner()->UseListKey(ListKey());
    launcher_.PublishList("[LoginUp]\r\nVer=2.6\r\n", kLoginPageClientEnded);
  }

  // The game directory's files of `tag` ("v1", "v2"), changed by `change`, and the record
  // of entry 0 at `recorded`.
  template <typename Change>
  void Install(const char* tag, const char* recorded, Change change) {
    Tree tree = ReadTree(Fixture(tag));
    ASSERT_FALSE(tree.empty());
    change(tree);
    ASSERT_TRUE(WriteTree(launcher_.Directory(), tree));
    ASSERT_TRUE(::WritePrivateProfileStringA("Stage0", "0", recorded, launcher_.LocalRecordPath().c_str()));
  }
  void Install(const char* tag, const char* recorded) {
    Install(tag, recorded, [](Tree&) {});
  }

  static std::string FileHash(const std::string& name) {
    std::string bytes;
    ReadWholeFile(Fixture(std::string("site/") + name), bytes);
    return Sha256Hex(bytes);
  }
  // Entry 0 at 1.0.3 with its hash, and the patch from 1.0.2 with `patchHashLine` ("" for none).
  static std::string List(const std::string& patchHashLine) {
    std::string list = "[Stage0_All]\r\n0=1.0.3|" + ServedAs(std::string("patchroad/") + kFull) +
                       "\r\n[Sha256_All]\r\n0=" + FileHash(kFull) + "\r\n[Patch_All]\r\n0=1.0.2|" +
                       ServedAs(std::string("patchroad/") + kPatch) + "\r\n";
    if (!patchHashLine.empty()) list += "[Sha256_Patch_All]\r\n0=" + patchHashLine + "\r\n";
    return list;
  }
  static std::string SignedHeader() { return "[ListInfo]\r\nSerial=1\r\nExpires=2099-12-31\r\n"; }
  bool PublishSignedList(const std::string& text) {
    return WriteWholeFile(OperatorSitePath(kSignedListPath), SignWithTestSiteKey(text)) && launcher_.PublishList(text);
  }

  // A login through to the client's start (no box on the way: a box would hold the update);
  // what the site sent meanwhile.
  Sent LogInAndPlay() {
    AccessLogTail bytes("bytes.log");
    EXPECT_EQ(launcher_.Login(), S_OK);
    std::string report;
    EXPECT_TRUE(launcher_.WaitForClientStart(report, 30000));
    bytes.WaitForLines(1, 5000);
    EXPECT_TRUE(launcher_.EndClientAndReturn(15000));
    return {Served(bytes, std::string("/patchroad/") + kPatch), Served(bytes, std::string("/patchroad/") + kFull),
            bytes};
  }

  // The game's files are the new tag's, every one, and the record says so; no package is left.
  void ExpectAtNewTag(const std::string& what) {
    Tree game;
    for (const auto& file : v3_) {
      std::string bytes;
      if (file.first.back() == '\\' ? Exists(file.first) : ReadWholeFile(Path(file.first), bytes)) {
        game[file.first] = bytes;
      }
    }
    ExpectSameTree(game, v3_, what);
    EXPECT_EQ(Recorded("Stage0", "0"), "1.0.3") << what;
    EXPECT_FALSE(Exists(kFullDownload)) << what;
    EXPECT_FALSE(Exists(kPatchDownload)) << what;
  }

  // The last patch from 1.0.2 was fetched once and given up for `why`; the full package
  // followed, once, and brought the new tag.
  void ExpectFullPackageFollowed(const Sent& sent, DebugOutputCapture& traces, const std::string& why) {
    EXPECT_EQ(sent.patch.size(), 1u) << why;
    EXPECT_EQ(sent.full.size(), 1u) << why;
    ExpectAtNewTag(why);
    EXPECT_TRUE(Traced(
        traces, "LoginTarn: patch package patch0-1.0.3~1.0.2.7z given up (" + why + "); the full package follows"));
  }

  Tree v3_;
};

// The road's room folders on drive D:, a small disk filled up to what the test leaves free.
class PatchRoom : public PatchRoad {
 protected:
  void SetUp() override {
    PatchRoad::SetUp();
    REQUIRE_ROOT_FIXTURE(ReadRootFixture(FULL_DISK_DIR ".state"));
    for (const char* name : {kRoomFull, kRoomPatch}) {
      ASSERT_TRUE(::CopyFileA(Fixture(std::string("room/") + name).c_str(), SiteFile(name).c_str(), FALSE)) << name;
    }
    ::CreateDirectoryA(kRoomGame, nullptr);
    saved_ = window_.UpdateRunner()->Paths().gameDirectory;
    window_.UpdateRunner()->SetGameDirectory(kRoomGame);
  }
  void TearDown() override {
    if (!saved_.empty()) window_.UpdateRunner()->SetGameDirectory(saved_);
    ::DeleteFileA(kFiller);
    for (const auto& file : ReadTree(Fixture("room3"))) ::DeleteFileA((std::string(kRoomGame) + file.first).c_str());
    PatchRoad::TearDown();
  }

  static constexpr char kRoomGame[] = "D:\\game\\";
  static constexpr char kFiller[] = "D:\\filler.bin";
  static constexpr char kRoomFull[] = "room-1.0.3.7z";
  static constexpr char kRoomPatch[] = "room-1.0.3-from-1.0.2.7z";
  std::string saved_;
};

TEST_F(PatchRoom, ADriveWithRoomForTheFullPackageButNotThePatchsStagingTakesTheFullPackage) {
  Tree room2 = ReadTree(Fixture("room2")), room3 = ReadTree(Fixture("room3"));
  ASSERT_FALSE(room2.empty());
  ASSERT_TRUE(WriteTree(kRoomGame, room2));
  ASSERT_TRUE(::WritePrivateProfileStringA("Stage0", "0", "1.0.2", launcher_.LocalRecordPath().c_str()));
  // The full package waits and is unpacked: twice its size. The patch stages every new file
  // at once beside its download.
  long long staging = 0;
  for (const auto& file : room3) staging += static_cast<long long>(file.second.size());
  const long long fullNeeds = 2 * FileSizeOf(SiteFile(kRoomFull));
  const long long patchNeeds = FileSizeOf(SiteFile(kRoomPatch)) + staging;
  ASSERT_GT(patchNeeds, fullNeeds + 512 * 1024) << "the fixture no longer tells the two apart";
  ASSERT_TRUE(launcher_.PublishList(ToolList("room")));
  ASSERT_TRUE(FillDrive("D:\\", kFiller, static_cast<ULONGLONG>(fullNeeds + patchNeeds) / 2));
  DebugOutputCapture traces;
  Sent sent = LogInAndPlay();
  EXPECT_TRUE(sent.Of(kRoomPatch).empty()) << "the patch was tried";
  EXPECT_EQ(sent.Of(kRoomFull).size(), 1u);
  Tree game;
  for (const auto& file : room3) ReadWholeFile(kRoomGame + file.first, game[file.first]);
  ExpectSameTree(game, room3, "short drive");
  EXPECT_EQ(Recorded("Stage0", "0"), "1.0.3");
  EXPECT_TRUE(Traced(traces, "LoginTarn: the drive has no room for a patch's staging; its full package follows"));
}

TEST_F(PatchRoad, OneTagBehindFetchesOnlyThePatch) {
  Install("v2", "1.0.2");
  ASSERT_TRUE(launcher_.PublishList(List(FileHash(kPatch))));
  Sent sent = LogInAndPlay();
  ASSERT_EQ(sent.patch.size(), 1u);
  EXPECT_EQ(sent.patch[0].status, 200);
  EXPECT_EQ(BytesOf(sent.patch), FileSizeOf(SiteFile(kPatch)));
  EXPECT_TRUE(sent.full.empty());
  ExpectAtNewTag("patched");
}

TEST_F(PatchRoad, TwoTagsBehindFetchesTheFullPackage) {
  Install("v1", "1.0.1");
  ASSERT_TRUE(launcher_.PublishList(List(FileHash(kPatch))));
  Sent sent = LogInAndPlay();
  EXPECT_TRUE(sent.patch.empty());
  EXPECT_EQ(sent.full.size(), 1u);
  ExpectAtNewTag("two tags behind");
}

TEST_F(PatchRoad, TwoAndThreeTagsBehindInstallFromPatchesAlone) {
  struct Case {
    const char* tag;
    const char* recorded;
    std::vector<const char*> chain;  // what the site sends, one request each
  } cases[] = {
      {"v1", "1.0.1", {kPatch12, kPatch}},
      {"v0", "1.0.0", {kPatch01, kPatch12, kPatch}},
  };
  for (const Case& c : cases) {
    ::DeleteFileA(launcher_.LocalRecordPath().c_str());
    for (const char* gone : {"Data\\only-v1.txt", "Data\\new-in-v3.txt"}) ::DeleteFileA(Path(gone).c_str());
    Install(c.tag, c.recorded);
    ASSERT_TRUE(launcher_.PublishList(ToolList("site")));
    Sent sent = LogInAndPlay();
    for (const char* patch : c.chain) {
      std::vector<ServedRequest> served = sent.Of(patch);
      ASSERT_EQ(served.size(), 1u) << c.tag << " " << patch;
      EXPECT_EQ(served[0].status, 200) << c.tag << " " << patch;
      EXPECT_EQ(BytesOf(served), FileSizeOf(SiteFile(patch))) << c.tag << " " << patch;
    }
    EXPECT_TRUE(sent.full.empty()) << c.tag << ": the full package was asked for";
    ExpectAtNewTag(c.tag);
  }
}

TEST_F(PatchRoad, AChainWhoseSecondPatchIsDamagedBringsTheFullPackageWithoutABox) {
  Install("v1", "1.0.1");
  std::string second;
  ASSERT_TRUE(ReadWholeFile(SiteFile(kPatch), second));
  second[second.size() / 2] ^= 0x20;
  ASSERT_TRUE(WriteWholeFile(SiteFile(kPatch), second));
  ASSERT_TRUE(launcher_.PublishList(ToolList("site")));
  DebugOutputCapture traces;
  Sent sent = LogInAndPlay();
  EXPECT_EQ(sent.Of(kPatch12).size(), 1u);
  ExpectFullPackageFollowed(sent, traces, "not on the server as listed");
}

TEST_F(PatchRoad, APlayersChangedFileBringsTheFullPackageWithoutABox) {
  Install("v2", "1.0.2", [](Tree& tree) { tree["Data\\pack.dat"][1000] ^= 1; });
  ASSERT_TRUE(launcher_.PublishList(List(FileHash(kPatch))));
  DebugOutputCapture traces;
  Sent sent = LogInAndPlay();
  ExpectFullPackageFollowed(sent, traces, "old files differ");
}

TEST_F(PatchRoad, APatchTheSignedListDoesNotVouchForIsNeverApplied) {
  window_.UpdateRunner()->UseListKey(TestSiteListKey());
  std::string patch, other;
  ASSERT_TRUE(ReadWholeFile(Fixture(std::string("site/") + kPatch), patch));
  // Another patch from 1.0.2 that applies as cleanly, to other notes: only the hash tells
  // it from the one the list vouches for. Both are padded to one size (the archive reader
  // reads no further than the archive's end), so the size does not tell them apart.
  ASSERT_TRUE(ReadWholeFile(Fixture("site/other-1.0.3-from-1.0.2.7z"), other));
  const std::size_t size = std::max(patch.size(), other.size()) + 16;
  patch.resize(size, '\0');
  other.resize(size, '\0');
  std::string wrong = patch;
  wrong[wrong.size() - 1] = 1;
  struct Case {
    const char* what;
    std::string served;    // the patch package the site hands out
    std::string hashLine;  // its hash in the signed list
    bool fetched;          // the launcher fetches it (and throws it away)
  } cases[] = {
      {"no hash in the list", patch, "", false},
      {"a wrong hash", patch, Sha256Hex(wrong), true},
      {"another patch package than the one vouched for", other, Sha256Hex(patch), true},
  };
  for (const Case& c : cases) {
    ::DeleteFileA(launcher_.LocalRecordPath().c_str());
    Install("v2", "1.0.2");
    ASSERT_TRUE(WriteWholeFile(SiteFile(kPatch), c.served));
    ASSERT_TRUE(PublishSignedList(SignedHeader() + List(c.hashLine)));
    Sent sent = LogInAndPlay();
    EXPECT_EQ(sent.patch.size(), c.fetched ? 1u : 0u) << c.what;
    EXPECT_EQ(sent.full.size(), 1u) << c.what;
    ExpectAtNewTag(c.what);
  }
}

}  // namespace
