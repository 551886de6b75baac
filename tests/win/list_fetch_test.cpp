// The update-list fetch through the queue: the list read once from its bytes and kept where
// it always was, and a fetch that replaces the one before.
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
  window.onItemDone = [&](DownloadItem& item) { outcome = fetch.OnItemDone(item, accepted); };
  DownloadQueue queue(window.Hwnd());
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
    RecorderWindow w;
    ListFetch fetch(folder / "signed.ini", record, TestSiteListKey());
    std::unique_ptr<const UpdateListText> accepted;
    ListFetch::Outcome outcome = ListFetch::Outcome::Waiting;
    w.onItemDone = [&](DownloadItem& item) {
      if (outcome == ListFetch::Outcome::Waiting) outcome = fetch.OnItemDone(item, accepted);
    };
    DownloadQueue queue(w.Hwnd());
    StartListDownload(queue, fetch, server.Url("/static/" + name));
    ASSERT_TRUE(PumpUntil([&] { return outcome != ListFetch::Outcome::Waiting; }, kWaitMs)) << c.what;
    queue.Stop();
    EXPECT_EQ(outcome, c.outcome) << c.what;
    std::uint64_t serial = 0;
    EXPECT_TRUE(record.HighestSerial(serial)) << c.what;
    EXPECT_EQ(serial, c.recordedAfter) << c.what;
  }
}

}  // namespace
