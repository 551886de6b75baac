// The update-list fetch through the queue: the list read once from its bytes and kept where
// it always was, a fetch that replaces the one before, and several download servers: the next
// asked when the first fails, lies or is slow to start.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "DownloadRecorder_win.h"
#include "ListSigning_win.h"
#include "TestFiles_win.h"
#include "launcher/base/Messages.h"
#include "launcher/system/Paths_win.h"
#include "launcher/update/flow/ListFetch_win.h"
#include "launcher/update/flow/UpdateDownloads_win.h"
#include "launcher/update/flow/UpdateFlow_win.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/transfer/DownloadQueue_win.h"

namespace {

constexpr DWORD kWaitMs = 15000;

class ListFetchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Ready()) << "the test server fixture did not run"; }

  std::string Tag(const char* what) {
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + what;
  }

  // One fetch of the list at `addresses` (";" between servers), pumped as the launcher's
  // window pumps it until it is judged; its outcome stays Waiting when it was not within
  // kWaitMs.
  struct Judged {
    ListFetch::Outcome outcome = ListFetch::Outcome::Waiting;
    std::unique_ptr<const UpdateListText> accepted;
    ULONGLONG took = 0;
  };
  Judged Fetch(ListFetch& fetch, const std::string& addresses) {
    Judged judged;
    RecorderWindow w;
    DownloadQueue queue(w.Hwnd());
    w.onItemDone = [&](DownloadItem& item) {
      if (judged.outcome == ListFetch::Outcome::Waiting)
        judged.outcome = fetch.OnItemDone(queue, item, judged.accepted);
    };
    const ULONGLONG start = ::GetTickCount64();
    StartListDownload(queue, fetch, addresses);
    // The window's display timer does this in the launcher.
    PumpUntil(
        [&] {
          fetch.Tick(queue);
          return judged.outcome != ListFetch::Outcome::Waiting;
        },
        kWaitMs);
    judged.took = ::GetTickCount64() - start;
    queue.Stop();
    return judged;
  }

  TestServer server;
  RecorderWindow window;
  ScratchFolder folder{"listfetch"};
  LocalRecord record{folder / "Updata.ini"};
};

TEST_F(ListFetchTest, IsReadOnceFromItsBytesAndKeptInTheTemporaryFolder) {
  const std::string list =
      "[LoginUp]\r\nVer=2.7\r\nUrl=http://h/l.7z\r\n"
      "[Versions]\r\ns1..s9=Old\r\ns5=Five\r\n"
      "[Stage0_Old]\r\n0=1.0|http://h/p/a|b.7z|1048576\r\n1=1.1|http://h/b.7z|5\r\n3=1.3|http://h/d.7z|7\r\n"
      "[Delete_Old]\r\n0=d0|Data\\x.dat\r\n";
  std::string name = Tag("list") + ".ini";
  ASSERT_TRUE(server.PutStatic(name, list));
  std::string temp;
  ASSERT_TRUE(GetTempDirectory(temp));
  const std::string listPath = UpdatePathsOf(folder.Path(), temp, "").updateListPath;
  EXPECT_EQ(listPath, temp + kUpdateListFileName);
  ::DeleteFileA(listPath.c_str());

  ListFetch fetch(listPath, record, ListKey());
  std::unique_ptr<const UpdateListText> accepted;
  ListFetch::Outcome outcome = ListFetch::Outcome::Waiting;
  DownloadQueue queue(window.Hwnd());
  window.onItemDone = [&](DownloadItem& item) { outcome = fetch.OnItemDone(queue, item, accepted); };
  DebugOutputCapture traces;
  StartListDownload(queue, fetch, server.Url("/static/" + name));
  auto texts = traces.Texts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "DownloadUpdateList...");
  EXPECT_EQ(texts[1], server.Url("/static/" + name));
  EXPECT_EQ(texts[2], listPath);
  ASSERT_TRUE(PumpUntil([&] { return window.CountOf(UM_QUEUE_DONE) >= 1; }, kWaitMs));
  queue.Stop();

  ASSERT_EQ(outcome, ListFetch::Outcome::Accepted);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->Value(kLauncherSection, "Ver"), "2.7");
  EXPECT_EQ(SelectVersionGroup(accepted->SectionLines(kVersionsSection, kVersionsSectionBufferSize), "s5"), "Old");
  auto stage0 = accepted->NumberedValues(Stage0SectionName("Old"));
  ASSERT_EQ(stage0.size(), 2u);  // entry 3 sits after a gap
  // The file stays where the list always was, for other readers; nothing of the fetch is left.
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(listPath, bytes));
  EXPECT_EQ(bytes, list);
  EXPECT_FALSE(PathExists(listPath + ".unverified"));
  // A launcher without a key keeps no serial.
  std::uint64_t serial = 0;
  EXPECT_FALSE(record.HighestSerial(serial));
  ::DeleteFileA(listPath.c_str());
}

TEST_F(ListFetchTest, TwoCallsLeaveOneItem) {
  DownloadQueue queue(window.Hwnd());
  std::string tag = Tag("twice");
  ListFetch fetch(folder / "twice.ini", record, ListKey());
  StartListDownload(queue, fetch, server.Url("/slow/5000/3000/" + tag));
  StartListDownload(queue, fetch, server.Url("/slow/5000/3000/" + tag));
  EXPECT_EQ(queue.Count(), 1);
  EXPECT_EQ(queue.WorkerCount(), 1);
  queue.Stop();
}

// With a key, a signed list is judged against the highest serial the record holds, and only a
// list taken raises it; a lower one is refused and leaves it.
TEST_F(ListFetchTest, TheRecordsSerialRisesOnlyWithAListTaken) {
  struct Case {
    const char* what;
    const char* serial;
    ListFetch::Outcome outcome;
    std::uint64_t recordedAfter;
  } cases[] = {
      {"higher", "9", ListFetch::Outcome::Accepted, 9},
      {"the same again", "9", ListFetch::Outcome::Accepted, 9},
      {"lower", "7", ListFetch::Outcome::Failed, 9},
  };
  ASSERT_TRUE(record.RecordHighestSerial(8));
  for (const Case& c : cases) {
    const std::string list = std::string("[ListInfo]\r\nSerial=") + c.serial + "\r\nExpires=2099-12-31\r\n";
    const std::string name = Tag("signed") + "-" + c.serial + ".txt";
    ASSERT_TRUE(server.PutStatic(name, list));
    ASSERT_TRUE(server.PutStatic(name + ".sig", SignWithTestSiteKey(list)));
    ListFetch fetch(folder / "signed.ini", record, TestSiteListKey());
    EXPECT_EQ(Fetch(fetch, server.Url("/static/" + name)).outcome, c.outcome) << c.what;
    std::uint64_t serial = 0;
    EXPECT_TRUE(record.HighestSerial(serial)) << c.what;
    EXPECT_EQ(serial, c.recordedAfter) << c.what;
  }
}

// Several download servers: the first answer judged good wins. A server that fails, lies (a
// list signed with a lower serial than the record's, or not signed at all) or brings no byte of
// its list within 3 s has the next one asked; the servers after the winner are never asked.
TEST_F(ListFetchTest, TheFirstGoodListOfSeveralServersWins) {
  ASSERT_TRUE(record.RecordHighestSerial(20));
  auto signedList = [&](const std::string& name, int serial) {
    const std::string list = "[ListInfo]\r\nSerial=" + std::to_string(serial) + "\r\nExpires=2099-12-31\r\n";
    return server.PutStatic(name, list) && server.PutStatic(name + ".sig", SignWithTestSiteKey(list));
  };
  const std::string good = Tag("good") + ".txt", stale = Tag("stale") + ".txt", unsigned_ = Tag("unsigned") + ".txt";
  ASSERT_TRUE(signedList(good, 21));
  ASSERT_TRUE(signedList(stale, 19));
  ASSERT_TRUE(server.PutStatic(unsigned_, "[ListInfo]\r\nSerial=22\r\nExpires=2099-12-31\r\n"));
  const std::string goodUrl = server.Url("/static/" + good);
  const std::string never = server.Url("/static/" + Tag("never") + ".txt");
  struct Case {
    const char* what;
    std::string addresses;
    int winner;
    DWORD atLeastMs;
    DWORD withinMs;
  } cases[] = {
      {"stale first", server.Url("/static/" + stale) + ";" + goodUrl + ";" + never, 1, 0, 5000},
      {"unsigned, then missing",
       server.Url("/static/" + unsigned_) + " ; " + server.Url("/missing/x.txt") + ";" + goodUrl + ";" + never, 2, 0,
       5000},
      {"silent first", server.Url("/resume/" + Tag("silent") + "/silent/100/list.txt") + ";" + goodUrl + ";" + never, 1,
       2500, 8000},
  };
  for (const Case& c : cases) {
    ListFetch fetch(folder / "servers.ini", record, TestSiteListKey());
    const Judged judged = Fetch(fetch, c.addresses);
    EXPECT_EQ(judged.outcome, ListFetch::Outcome::Accepted) << c.what;
    EXPECT_EQ(fetch.AcceptedServer(), c.winner) << c.what;
    EXPECT_GE(judged.took, c.atLeastMs) << c.what;
    EXPECT_LT(judged.took, c.withinMs) << c.what;
    ASSERT_TRUE(judged.accepted) << c.what;
    EXPECT_EQ(ReadListInfo(*judged.accepted).serial, 21u) << c.what;
    EXPECT_TRUE(server.Requests("/static/" + Tag("never")).empty())
        << c.what << ": a server after the winner was asked";
  }
  std::uint64_t serial = 0;
  EXPECT_TRUE(record.HighestSerial(serial));
  EXPECT_EQ(serial, 21u);
}

// Every server failing is one failed fetch, with nothing left behind.
TEST_F(ListFetchTest, EveryServerFailingFailsTheFetch) {
  const std::string listPath = folder / "none.ini";
  ListFetch fetch(listPath, record, ListKey());
  const Judged judged = Fetch(fetch, server.Url("/missing/1.txt") + ";" + server.Url("/missing/2.txt"));
  EXPECT_EQ(judged.outcome, ListFetch::Outcome::Failed);
  EXPECT_FALSE(judged.accepted);
  EXPECT_EQ(fetch.AcceptedServer(), -1);
  for (const char* left : {".unverified", ".unverified-1"}) EXPECT_FALSE(PathExists(listPath + left)) << left;
}

// With a root, a server's list is judged by the roots that server gave: one whose root 2 is a
// thief's is a lying server, the next is asked, and the thief's root breaks no later fetch.
TEST_F(ListFetchTest, ARootChainThatDoesNotHoldIsOneServersLie) {
  const std::string list = "[ListInfo]\r\nSerial=5\r\nExpires=2099-12-31\r\n";
  // The liar's roots lie beside its list at /stall/<after>/root/<version>, the honest server's
  // at /static/root/<version>, which it has none of.
  const std::string liar = Tag("liar") + ".txt", honest = Tag("honest") + ".txt", liarSite = "/stall/100000000/";
  ASSERT_TRUE(server.PutStatic("2", FixtureRoot(2, {"root_key_a", "thief_key"}, 1, {"root_key_a", "thief_key"})));
  ASSERT_TRUE(server.PutStatic(liar, list));
  ASSERT_TRUE(
      server.PutStatic(liar + ".sigs", FormatListSignatures(FixtureSignatures({"root_key_a", "thief_key"}, list))));
  ASSERT_TRUE(server.PutStatic(honest, list));
  ASSERT_TRUE(
      server.PutStatic(honest + ".sigs", FormatListSignatures(FixtureSignatures({"root_key_a", "root_key_b"}, list))));
  ListFetch fetch(folder / "rooted.ini", record, TestRootListKey());
  const std::string addresses[] = {
      server.Url(liarSite + liar) + ";" + server.Url("/static/" + honest),
      server.Url("/static/" + honest),
  };
  for (const std::string& address : addresses) {
    EXPECT_EQ(Fetch(fetch, address).outcome, ListFetch::Outcome::Accepted) << address;
    EXPECT_EQ(fetch.AcceptedServer(), address == addresses[0] ? 1 : 0) << address;
    EXPECT_EQ(fetch.NewestRootVersion(), 1u) << address;
  }
  EXPECT_FALSE(server.Requests(liarSite + "root/2").empty()) << "the liar's root was not asked";
  EXPECT_EQ(record.NewestRootVersion(), 1u);
}

}  // namespace
