// A launcher built with a root of three keys, two of which must sign: the real window, queue
// and operator site, with lists and roots signed by the tests' fixture keys. Lists signed by a
// threshold install and lists signed by one key fetch nothing; a rotation that drops a key is
// taken without a new launcher; a chain of 32 rotations is followed; a thief holding one key
// gets nothing accepted, root or list; and the chain's rules (exactly the next version, the
// record as a floor) hold on the road.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DebugOutput_win.h"
#include "LauncherUnderTest_win.h"
#include "ListSigning_win.h"
#include "UpdateTestSupport_win.h"
#include "launcher/base/Messages.h"
#include "launcher/update/list/RootFile.h"
#include "launcher/update/list/SignatureLines.h"

namespace {

const std::string kListFolder = "downloads/UpdataAll/Updata_Brannock/";
const std::string kA = "root_key_a", kB = "root_key_b", kC = "root_key_c", kD = "root_key_d", kThief = "thief_key";

class RootRoad : public LauncherRoadTest {
 protected:
  RootRoad() : LauncherRoadTest({"Data\\a.txt", "Data\\b.txt", "client-a.7z", "client-b.7z"}) {}
  void SetUp() override {
    LauncherRoadTest::SetUp();
    ClearSite();
    window_.UpdateRunner()->UseListKey(TestRootListKey());
  }
  void TearDown() override {
    LauncherRoadTest::TearDown();
    ClearSite();
    window_.UpdateRunner()->UseListKey(ListKey());
    launcher_.PublishList("[LoginUp]\r\nVer=2.6\r\n", kLoginPageClientEnded);
  }
  static void ClearSite() {
    ::DeleteFileA(OperatorSitePath(kListFolder + "list.txt" + kListSignaturesSuffix).c_str());
    for (std::uint64_t version = 1; version <= 40; ++version) {
      ::DeleteFileA(OperatorSitePath(kListFolder + "root/" + std::to_string(version)).c_str());
    }
    ::RemoveDirectoryA(OperatorSitePath(kListFolder + "root").c_str());
  }

  static bool PublishRoot(std::uint64_t version, const std::string& text) {
    ::CreateDirectoryA(OperatorSitePath(kListFolder + "root").c_str(), nullptr);
    return WriteWholeFile(OperatorSitePath(kListFolder + "root/" + std::to_string(version)), text);
  }
  // A list of serial `serial` naming client-a.7z (with its hash) at `tag`.
  static std::string List(int serial, const std::string& tag, const std::string& package = "client-a.7z") {
    std::string bytes;
    ReadWholeFile(OperatorSitePath("downloads/packages/" + package), bytes);
    return "[ListInfo]\r\nSerial=" + std::to_string(serial) + "\r\nExpires=2099-12-31\r\n[Stage0_All]\r\n0=" + tag +
           "|" + ServedAs("packages/" + package) + "\r\n[Sha256_All]\r\n0=" + Sha256Hex(bytes) + "\r\n";
  }
  // The site serves `list` with the signatures of `signers`; the page opens and the fetch
  // runs to its end (roots and all), whatever its outcome. True when the list was accepted.
  bool Serve(const std::string& list, const std::vector<std::string>& signers) {
    if (!WriteWholeFile(OperatorSitePath(kListFolder + "list.txt" + kListSignaturesSuffix),
                        FormatListSignatures(FixtureSignatures(signers, list))) ||
        !WriteSiteUpdateList(list)) {
      return false;
    }
    const UpdateListText* before = window_.UpdateRunner()->AcceptedList();
    ::PostMessageA(launcher_.Hwnd(), UM_LOGIN_PAGE, 0, kLoginPageOpen);
    launcher_.Loop().PumpUntil([&] { return window_.UpdateRunner()->CurrentListFetch().Running(); }, 10000);
    launcher_.Loop().PumpUntil([&] { return !window_.UpdateRunner()->CurrentListFetch().Running(); }, 60000);
    const UpdateListText* after = window_.UpdateRunner()->AcceptedList();
    return after != nullptr && after != before;
  }
  // Logs in, waits for the client, ends it and waits for the launcher's return and its next
  // list fetch (refused or not); true when all of it happened.
  bool LogInAndPlay() {
    if (launcher_.Login() != S_OK) return false;
    std::string report;
    if (!launcher_.WaitForClientStart(report, 20000) || !EndStandIns(15000)) return false;
    bool fetching = false;
    return launcher_.Loop().PumpUntil(
        [&] {
          const bool running = window_.UpdateRunner()->CurrentListFetch().Running();
          fetching = fetching || (running && ::IsWindowVisible(launcher_.Hwnd()));
          return fetching && !running;
        },
        30000);
  }
  std::string RootVersionRecorded() const { return Recorded("ListInfo", "RootVersion"); }
  static bool AnyPackageRequested(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return line.find("/packages/") != std::string::npos; });
  }
};

TEST_F(RootRoad, AListOfTwoKeysInstallsAndOfOneKeyFetchesNothingPastTheList) {
  AccessLogTail downloads("downloads.log");
  DebugOutputCapture traces;
  EXPECT_FALSE(Serve(List(1, "r1"), {kA}));
  ASSERT_TRUE(LogInAndPlay());
  EXPECT_FALSE(Exists("Data\\a.txt"));
  EXPECT_EQ(Recorded("Stage0", "0"), "");
  std::vector<std::string> lines = downloads.Lines();
  EXPECT_FALSE(AnyPackageRequested(lines));
  // The list, its signatures and the question whether there is a root 2: nothing else.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "GET /UpdataAll/Updata_Brannock/root/2 404"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "GET /UpdataAll/Updata_Brannock/list.txt.sig 200"), lines.end());
  std::vector<std::string> texts = traces.Texts();
  EXPECT_NE(std::find_if(
                texts.begin(), texts.end(),
                [](const std::string& t) { return t.find("LoginTarn: update list refused (too few signers)") == 0; }),
            texts.end());

  ASSERT_TRUE(Serve(List(1, "r1"), {kA, kB}));
  ASSERT_TRUE(LogInAndPlay());
  EXPECT_TRUE(Exists("Data\\a.txt"));
  EXPECT_EQ(Recorded("Stage0", "0"), "r1");
  EXPECT_EQ(RootVersionRecorded(), "1");
}

// Key A is lost; B and C hand over to a root of B, C and D. The launcher, built with root 1,
// takes root 2 at its next fetch and judges by it alone.
TEST_F(RootRoad, ARotationThatDropsAKeyIsTakenWithoutANewLauncher) {
  ASSERT_TRUE(Serve(List(1, "r1"), {kA, kC}));
  ASSERT_TRUE(PublishRoot(2, FixtureRoot(2, {kB, kC, kD}, 2, {kB, kC, kD})));
  ASSERT_TRUE(Serve(List(2, "r2", "client-b.7z"), {kC, kD}));
  EXPECT_EQ(window_.UpdateRunner()->CurrentListFetch().NewestRootVersion(), 2u);
  EXPECT_EQ(RootVersionRecorded(), "2");
  ASSERT_TRUE(LogInAndPlay());
  EXPECT_TRUE(Exists("Data\\b.txt"));
  EXPECT_EQ(Recorded("Stage0", "0"), "r2");
  // The dropped key no longer counts: with B, one signer of root 2 is too few.
  AccessLogTail downloads("downloads.log");
  EXPECT_FALSE(Serve(List(3, "r3"), {kA, kB}));
  EXPECT_EQ(Recorded("Stage0", "0"), "r2");
  EXPECT_FALSE(AnyPackageRequested(downloads.Lines()));
}

// Whoever holds key A alone signs a root of his own (A and his key, threshold 1) and a list:
// the root is refused for want of a second key of root 1, and no list is judged by it.
TEST_F(RootRoad, AThiefWithOneKeyGetsNeitherRootNorListAccepted) {
  AccessLogTail downloads("downloads.log");
  DebugOutputCapture traces;
  ASSERT_TRUE(PublishRoot(2, FixtureRoot(2, {kA, kThief}, 1, {kA, kThief})));
  EXPECT_FALSE(Serve(List(1, "stolen"), {kA, kThief}));
  EXPECT_EQ(window_.UpdateRunner()->CurrentListFetch().NewestRootVersion(), 1u);
  EXPECT_NE(RootVersionRecorded(), "2");
  // A root that failed is refused for good: in this run no list is judged any more, not even
  // one of two good keys.
  EXPECT_FALSE(Serve(List(1, "stolen"), {kA, kB}));
  ASSERT_TRUE(LogInAndPlay());
  EXPECT_FALSE(Exists("Data\\a.txt"));
  EXPECT_EQ(Recorded("Stage0", "0"), "");
  EXPECT_FALSE(AnyPackageRequested(downloads.Lines()));
  std::vector<std::string> texts = traces.Texts();
  EXPECT_NE(
      std::find(texts.begin(), texts.end(), "LoginTarn: root 2 refused (too few keys of the root before it signed it)"),
      texts.end());
}

// 32 rotations at one fetch: each taken, the list judged by root 33 within a second of its
// arrival; a 33rd is left for the next fetch, which goes on from there.
TEST_F(RootRoad, AChainOf32RotationsIsFollowedAndTheListJudgedWithinASecond) {
  for (std::uint64_t version = 2; version <= 33; ++version) {
    ASSERT_TRUE(PublishRoot(version, FixtureRoot(version, {kA, kB, kC}, 2, {version % 2 ? kA : kB, kC})));
  }
  const std::string list = List(1, "chain");
  ASSERT_TRUE(WriteWholeFile(OperatorSitePath(kListFolder + "list.txt" + kListSignaturesSuffix),
                             FormatListSignatures(FixtureSignatures({kA, kB}, list))));
  ASSERT_TRUE(WriteSiteUpdateList(list));
  ULONGLONG lastRootTaken = 0, judged = 0;
  ::PostMessageA(launcher_.Hwnd(), UM_LOGIN_PAGE, 0, kLoginPageOpen);
  launcher_.Loop().PumpUntil([&] { return window_.UpdateRunner()->CurrentListFetch().Running(); }, 10000);
  ASSERT_TRUE(launcher_.Loop().PumpUntil(
      [&] {
        const ListFetch& fetch = window_.UpdateRunner()->CurrentListFetch();
        if (lastRootTaken == 0 && fetch.NewestRootVersion() == 33) lastRootTaken = ::GetTickCount64();
        if (judged == 0 && !fetch.Running()) judged = ::GetTickCount64();
        return judged != 0;
      },
      60000));
  ASSERT_NE(window_.UpdateRunner()->AcceptedList(), nullptr);
  ASSERT_NE(lastRootTaken, 0u);
  EXPECT_LT(judged - lastRootTaken, 1000u);
  EXPECT_EQ(RootVersionRecorded(), "33");

  // Root 34 is one too many for one fetch from root 1 on a fresh launcher; the next fetch of
  // the run takes it.
  window_.UpdateRunner()->UseListKey(TestRootListKey());
  ::DeleteFileA(launcher_.LocalRecordPath().c_str());
  ASSERT_TRUE(PublishRoot(34, FixtureRoot(34, {kA, kB, kC}, 2, {kA, kB})));
  EXPECT_FALSE(Serve(list, {kA, kB}));
  EXPECT_EQ(window_.UpdateRunner()->CurrentListFetch().NewestRootVersion(), 33u);
  EXPECT_TRUE(Serve(list, {kA, kB}));
  EXPECT_EQ(window_.UpdateRunner()->CurrentListFetch().NewestRootVersion(), 34u);
}

TEST_F(RootRoad, AVersionJumpAnOlderChainAndAnExpiredRootJudgeNoList) {
  const std::string list = List(1, "rules");
  // Root 2's place holds a root that calls itself 3.
  ASSERT_TRUE(PublishRoot(2, FixtureRoot(3, {kA, kB, kC}, 2, {kA, kB, kC})));
  EXPECT_FALSE(Serve(list, {kA, kB}));
  // The record holds root 5: a chain that ends at 2 is an old one served again.
  ClearSite();
  window_.UpdateRunner()->UseListKey(TestRootListKey());
  ASSERT_TRUE(PublishRoot(2, FixtureRoot(2, {kA, kB, kC}, 2, {kA, kB})));
  ASSERT_TRUE(WriteWholeFile(launcher_.LocalRecordPath(), "[ListInfo]\r\nRootVersion=5\r\n"));
  EXPECT_FALSE(Serve(list, {kA, kB}));
  EXPECT_EQ(RootVersionRecorded(), "5");
  // An expired root 2 hands over to root 3, which judges; expired and newest, it judges nothing.
  ::DeleteFileA(launcher_.LocalRecordPath().c_str());
  window_.UpdateRunner()->UseListKey(TestRootListKey());
  ASSERT_TRUE(PublishRoot(2, FixtureRoot(2, {kA, kB, kC}, 2, {kA, kB}, CalendarDay{2020, 1, 1})));
  EXPECT_FALSE(Serve(list, {kA, kB}));
  ASSERT_TRUE(PublishRoot(3, FixtureRoot(3, {kA, kB, kC}, 2, {kB, kC})));
  EXPECT_TRUE(Serve(list, {kA, kB}));
  EXPECT_EQ(RootVersionRecorded(), "3");
}

}  // namespace
