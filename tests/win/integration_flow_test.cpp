// The update flow against a misbehaving server, a full disk, slow and large packages and
// other programs on the desktop, with the real window, queue, apply thread and site.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "DownloadRecorder_win.h"
#include "Endpoints.h"
#include "LauncherUnderTest_win.h"
#include "RootFixture_win.h"
#include "UpdateTestSupport_win.h"
#include "launcher/base/Messages.h"
#include "launcher/update/flow/StuckDownload.h"
#include "winlib/MessageLoop_win.h"

namespace {

const std::string kSite = std::string(LOGINTARN_DOWNLOADS) + "/";
const std::string kPackages = kSite + "packages/";

// compare(0, size, start) matches a prefix; a line shorter than the prefix compares unequal and is
// never kept.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& start) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.compare(0, start.size(), start) == 0) found.push_back(line);
  }
  return found;
}

// Used only to print message-box text in failure output; one byte of the zero-filled buffer is
// held back so it stays terminated.
std::string Utf8(const std::wstring& text) {
  char bytes[1024] = {};
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes, sizeof bytes - 1, nullptr, nullptr);
  return bytes;
}

class UpdateFlowRoad : public LauncherRoadTest {
 protected:
  // Hands the base fixture the game-folder paths these tests touch: the unpacked files and the
  // stale archive.
  UpdateFlowRoad() : LauncherRoadTest({"Data\\a.txt", "Data\\same.txt", "Data\\pad-early.bin", "gone.7z"}) {}
  void TearDown() override {
    LauncherRoadTest::TearDown();
    // Puts back the default stuck-download period in case a test shortened it, so the setting does
    // not carry into later tests.
    window_.UpdateRunner()->SetStuckDownloadPeriod(kStuckDownloadPeriodMs);
    // Gives up whatever batch is left and brings the login look back.
    launcher_.PublishList("[LoginUp]\r\nVer=2.6\r\n", kLoginPageClientEnded);
  }

  // Shorthand for the records of the Stage0 section, keyed by list entry number.
  std::string Recorded(const char* key) const { return LauncherRoadTest::Recorded("Stage0", key); }
};

TEST_F(UpdateFlowRoad, MissingPackageWithAnOldArchiveAroundAppliesNothing) {
  // An archive of the same name from an earlier run lies in the game folder.
  ASSERT_TRUE(::CopyFileA(OperatorSitePath("downloads/packages/client-a.7z").c_str(), Path("gone.7z").c_str(), FALSE));
  // The server has no gone.7z, so every request for it answers 404, while a stale copy sits in the
  // game folder.
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=g1|" + kPackages + "gone.7z|100\r\n"));
  AccessLogTail downloads("downloads.log");
  ASSERT_EQ(launcher_.Login(), S_OK);
  // 3.5 s covers attempts at roughly 0 s, 1 s and 3 s.
  launcher_.Loop().PumpFor(3500);

  std::vector<std::string> asked = LinesStartingWith(downloads.Lines(), "GET /packages/gone.7z 404");
  // Asked again, but spaced out: at about 0 s, 1 s and 3 s.
  EXPECT_GE(asked.size(), 2u);
  EXPECT_LE(asked.size(), 4u);
  EXPECT_FALSE(Exists("Data\\a.txt"));
  // Neither the stale archive nor anything else was applied or recorded for entry 0, no client was
  // started, and the window stays on the update layout.
  EXPECT_EQ(Recorded("0"), "");
  EXPECT_EQ(CountStandIns(), 0);
  EXPECT_EQ(window_.CurrentLayout(), kUpdateLayout);
}

TEST_F(UpdateFlowRoad, PackageMissingForLongerThanTheLimitAsksAndCancelReturnsToLogin) {
  // Attempts at about 0 s, 1 s and 3 s: the third is past the limit.
  window_.UpdateRunner()->SetStuckDownloadPeriod(2500);
  // The package behind it arrives at once but waits for the missing one (list order).
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=g0|" + kPackages + "gone.7z|100\r\n1=a1|" +
                                    ServedAs("packages/client-a.7z") + "\r\n"));
  AccessLogTail downloads("downloads.log");
  std::atomic<std::size_t> askedBeforeAnswer{0};
  std::atomic<bool> appliedBeforeAnswer{false};
  // The callback runs when the box appears and before Cancel is pressed, so it captures the state
  // at the moment the player is asked.
  MessageBoxAnswerer answerer(IDCANCEL, [&] {
    askedBeforeAnswer = LinesStartingWith(downloads.Lines(), "GET /packages/gone.7z 404").size();
    appliedBeforeAnswer = Exists("Data\\a.txt");
  });
  ASSERT_EQ(launcher_.Login(), S_OK);
  ASSERT_TRUE(launcher_.Loop().PumpUntil([&] { return answerer.Answered(0); }, 20000));
  EXPECT_EQ(answerer.Caption(), L"Zorvath");
  // The text must name the missing package gone.7z.
  EXPECT_NE(answerer.Text().find(L"服务器上没有更新包gone.7z"), std::wstring::npos) << Utf8(answerer.Text());
  // At least three 404s must come before the question, matching the attempts made before the
  // limit.
  EXPECT_GE(askedBeforeAnswer, 3u);
  EXPECT_FALSE(appliedBeforeAnswer);

  ASSERT_TRUE(launcher_.WaitForListFetched(10000)) << "the page returns and fetches the list";
  // Past the next retry (about 7 s after the first attempt).
  launcher_.Loop().PumpFor(5000);
  // The request count must not grow after Cancel, even past the retry due at about 7 s.
  EXPECT_EQ(LinesStartingWith(downloads.Lines(), "GET /packages/gone.7z").size(), askedBeforeAnswer.load());
  EXPECT_EQ(window_.CurrentLayout(), kLoginLayout);
  // Cancelling drops the whole batch: the queue is empty, entry 1 is not applied, and nothing is
  // recorded.
  EXPECT_EQ(window_.Queue()->Count(), 0);
  EXPECT_FALSE(Exists("Data\\a.txt"));
  EXPECT_EQ(Recorded("0"), "");
  EXPECT_EQ(Recorded("1"), "");
  EXPECT_EQ(CountStandIns(), 0);
}

TEST_F(UpdateFlowRoad, DeclinedUpdateIsNotAppliedWhenThePageReturns) {
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=0|" + ServedAs("packages/client-a.7z") + "\r\n"));
  AccessLogTail downloads("downloads.log");
  // IDCANCEL declines the update offered while the other client runs.
  std::unique_ptr<OtherClientLogin> login = LogInBesideOtherClient(launcher_, IDCANCEL);
  ASSERT_TRUE(login->ok);
  EXPECT_EQ(window_.Queue()->Count(), 0) << "nothing of the declined batch stays queued";

  // Both clients end; the page returns and the list is fetched again.
  ASSERT_TRUE(launcher_.EndClientAndReturn(30000));
  launcher_.Loop().PumpFor(1500);
  // Even after the page returns and the list is fetched again, no package is requested.
  EXPECT_TRUE(LinesStartingWith(downloads.Lines(), "GET /packages/").empty());
  EXPECT_FALSE(Exists("Data\\a.txt"));
  EXPECT_EQ(Recorded("0"), "");
  EXPECT_EQ(window_.CurrentLayout(), kLoginLayout);
}

TEST_F(UpdateFlowRoad, LaterEntryWinsWhenTwoPackagesCarryTheSameFile) {
  // Entry 0 comes slowly, entry 1 at once: entry 1 must still be unpacked last.
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=e|" + ServedAs("slow/same-early.7z") + "\r\n1=l|" +
                                    ServedAs("packages/same-late.7z") + "\r\n"));
  ASSERT_EQ(launcher_.Login(), S_OK);
  // While the slow entry comes in, the lower bar tells the speed and the time left.
  EXPECT_TRUE(launcher_.Loop().PumpUntil(
      [&] { return window_.TotalProgress().Detail().find("/s") != std::string::npos; }, 10000));
  std::string report;
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 30000));
  std::string same;
  EXPECT_TRUE(ReadWholeFile(Path("Data\\same.txt"), same));
  // same.txt holds the later entry's content even though that entry arrived first.
  EXPECT_EQ(same, "late entry\r\n");
  EXPECT_EQ(Recorded("0"), "e");
  EXPECT_EQ(Recorded("1"), "l");
}

TEST_F(UpdateFlowRoad, ListCutShortLeavesTheGoodOneInUse) {
  const std::string good = "[Delete_All]\r\n0=d1|Data\\listed.dat\r\n";
  // The operator's next list, cut right after a part of a path: "Data\victim".
  const std::string next = good + "1=d2|Data\\victim-longname.dat\r\n";
  // The served body ends just after the six letters of "victim", so its last line names the
  // existing Data\victim file.
  const std::size_t cut = next.find("victim") + 6;
  ASSERT_TRUE(WriteWholeFile(Path("Data\\listed.dat"), "x"));
  ASSERT_TRUE(WriteWholeFile(Path("Data\\victim"), "not listed anywhere"));
  ASSERT_TRUE(launcher_.PublishList(good));

  TestServer server;
  ASSERT_TRUE(server.Ready());
  ASSERT_TRUE(server.PutStatic("cut-list.ini", next));
  std::string& listUrl = window_.Settings().UpdateListUrl;
  const std::string siteList = listUrl;
  // The list URL points to a test-server route that carries the byte count cut and the file name.
  listUrl = server.Url("/shortstatic/" + std::to_string(cut) + "/cut-list.ini");
  ::PostMessageA(launcher_.Hwnd(), UM_LOGIN_PAGE, 0, kLoginPageOpen);
  bool asked = launcher_.Loop().PumpUntil([&] { return !server.Requests("cut-list.ini").empty(); }, 10000);
  launcher_.Loop().PumpFor(1000);
  // The site's list URL is restored before login, so later fetches use the complete list.
  listUrl = siteList;
  ASSERT_TRUE(asked);

  ASSERT_EQ(launcher_.Login(), S_OK);
  std::string report;
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 20000));
  // Data\victim survives and listed.dat is removed, so the cut list was dropped and the earlier
  // good list stayed in use; entry 1 was never recorded.
  EXPECT_TRUE(Exists("Data\\victim"));
  EXPECT_FALSE(Exists("Data\\listed.dat"));
  EXPECT_EQ(launcher_.Recorded("Delete", "1"), "");
  ::DeleteFileA(Path("Data\\victim").c_str());
}

// Answers from another thread: SendMessageTimeout with a one-second limit.
class SecondThreadProbe {
 public:
  // The thread starts at once and sends its probe while the caller pumps the window's messages.
  explicit SecondThreadProbe(HWND window) : window_(window) {
    thread_.Reset(::CreateThread(nullptr, 0, &SecondThreadProbe::Run, this, 0, nullptr));
  }
  // Waits up to 5 s for the thread before the members it writes to are destroyed.
  ~SecondThreadProbe() {
    if (thread_) ::WaitForSingleObject(thread_.Get(), 5000);
  }
  // Finished is true when no thread was made or the thread handle is signalled.
  bool Finished() const { return !thread_ || ::WaitForSingleObject(thread_.Get(), 0) == WAIT_OBJECT_0; }
  bool Answered() const { return answered_; }
  ULONGLONG ElapsedMs() const { return elapsed_; }

 private:
  static DWORD WINAPI Run(void* self) {
    auto* probe = static_cast<SecondThreadProbe*>(self);
    ULONGLONG start = ::GetTickCount64();
    DWORD_PTR result = 0;
    // SendMessageTimeout to another thread's window only succeeds once that thread dispatches the
    // message; a nonzero result means it was answered within 1000 ms.
    probe->answered_ = ::SendMessageTimeoutA(probe->window_, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) != 0;
    probe->elapsed_ = ::GetTickCount64() - start;
    return 0;
  }

  HWND window_;
  // These values are written on the probe thread and read on the test thread, hence the atomics.
  std::atomic<bool> answered_{false};
  std::atomic<ULONGLONG> elapsed_{0};
  winlib::UniqueKernelHandle thread_;
};

TEST_F(UpdateFlowRoad, WindowAnswersWhileALargePackageIsUnpacked) {
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=big|" + ServedAs("packages/large.7z") + "\r\n"));
  ASSERT_EQ(launcher_.Login(), S_OK);
  // The probe is sent only once applying has begun, so it measures responsiveness during
  // unpacking.
  ASSERT_TRUE(launcher_.Loop().PumpUntil([&] { return window_.UpdateRunner()->Flow().Applying(); }, 20000));
  SecondThreadProbe other(launcher_.Hwnd());
  ASSERT_TRUE(launcher_.Loop().PumpUntil([&] { return other.Finished(); }, 5000));
  EXPECT_TRUE(other.Answered());
  EXPECT_LT(other.ElapsedMs(), 1000u);
  // If unpacking had already ended, the answer would prove nothing about the window staying
  // responsive.
  EXPECT_TRUE(window_.UpdateRunner()->Flow().Applying()) << "the unpacking ended before the question: nothing shown";

  std::string report;
  EXPECT_TRUE(launcher_.WaitForClientStart(report, 60000));
  EXPECT_EQ(Recorded("0"), "big");
  for (const char* name : {"Data\\large-0.bin", "Data\\large-1.bin"}) ::DeleteFileA(Path(name).c_str());
}

// Takes the batch-end post off the queue before the window sees it.
class SwallowBatchEnd : public winlib::MessageFilter {
 public:
  // Returning true consumes UM_QUEUE_DONE, so the window never receives the batch-end post; other
  // messages pass through.
  bool PreTranslateMessage(MSG* msg) override {
    if (msg->message != UM_QUEUE_DONE) return false;
    ++swallowed;
    return true;
  }
  int swallowed = 0;
};

TEST_F(UpdateFlowRoad, ClientStartsWhenTheBatchEndPostIsLost) {
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=0|" + ServedAs("packages/client-a.7z") + "\r\n"));
  SwallowBatchEnd filter;
  launcher_.Loop().AddMessageFilter(&filter);
  ASSERT_EQ(launcher_.Login(), S_OK);
  std::string report;
  bool started = launcher_.WaitForClientStart(report, 20000);
  launcher_.Loop().PumpFor(500);
  launcher_.Loop().RemoveMessageFilter(&filter);
  EXPECT_TRUE(started);
  EXPECT_GE(filter.swallowed, 1);
  // The client must start even without the batch-end post, and start exactly once.
  EXPECT_EQ(CountStandIns(), 1) << "started exactly once";
  EXPECT_EQ(Recorded("0"), "0");
}

TEST_F(UpdateFlowRoad, PointersFromAnotherProgramAreNeverRead) {
  char kept[] = "kept";
  ::SendMessageA(launcher_.Hwnd(), UM_STORE_TEXT, 0, reinterpret_cast<LPARAM>(kept));
  char handle[32];
  // %p formats the window handle as text to pass on the poker's command line.
  wsprintfA(handle, "%p", static_cast<void*>(launcher_.Hwnd()));
  StartedProcess poker(TestProgramDirectory() + "win_message_poker.exe", {handle});
  ASSERT_TRUE(poker.Started());
  DWORD exitCode = STILL_ACTIVE;
  ASSERT_TRUE(launcher_.Loop().PumpUntil(
      [&] {
        exitCode = poker.WaitForExit(0);
        return exitCode != static_cast<DWORD>(STILL_ACTIVE);
      },
      20000));
  launcher_.Loop().PumpFor(200);
  // Exit code 0 means the poker got an answer to every message it sent.
  EXPECT_EQ(exitCode, 0u) << "every message was answered";
  EXPECT_TRUE(::IsWindow(launcher_.Hwnd()));
  // The stored text is still "kept", so the messages from the other process did not change it, and
  // the window still answers WM_NULL within a second.
  EXPECT_EQ(window_.LastStoredText(), "kept");
  DWORD_PTR result = 0;
  EXPECT_NE(::SendMessageTimeoutA(launcher_.Hwnd(), WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result), 0);
  EXPECT_EQ(CountStandIns(), 0);
}

class FullDisk : public UpdateFlowRoad {
 protected:
  void SetUp() override {
    UpdateFlowRoad::SetUp();
    REQUIRE_ROOT_FIXTURE(ReadRootFixture(FULL_DISK_DIR ".state"));
    ::CreateDirectoryA("D:\\game", nullptr);
    ::DeleteFileA("D:\\game\\Data\\mid.bin");
    saved_ = window_.UpdateRunner()->Paths().gameDirectory;
    window_.UpdateRunner()->SetGameDirectory("D:\\game\\");
  }
  void TearDown() override {
    // Restores only if SetUp got far enough to save a path.
    if (!saved_.empty()) window_.UpdateRunner()->SetGameDirectory(saved_);
    ::DeleteFileA(kFiller);
    ::DeleteFileA("D:\\game\\Data\\mid.bin");
    UpdateFlowRoad::TearDown();
  }
  // Fills the drive up to `leave` free bytes.
  static bool Fill(ULONGLONG leave) {
    ULARGE_INTEGER free = {};
    // Fails when the free-space query fails or the drive already has no more than leave bytes
    // free.
    if (!::GetDiskFreeSpaceExA("D:\\", &free, nullptr, nullptr) || free.QuadPart <= leave) return false;
    winlib::UniqueFileHandle file(
        ::CreateFileA(kFiller, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    std::vector<char> block(64 * 1024, 'f');
    ULONGLONG left = free.QuadPart - leave;
    while (left > 0) {
      // Each write is the smaller of what is left and one block, so the last write stops exactly
      // at the target.
      DWORD n = static_cast<DWORD>(left < block.size() ? left : block.size());
      DWORD written = 0;
      // Stops on a write error or a zero-byte write, which is the disk being full; it still
      // returns true.
      if (!::WriteFile(file.Get(), block.data(), n, &written, nullptr) || written == 0) break;
      left -= written;
    }
    return true;
  }

  static constexpr char kFiller[] = "D:\\filler.bin";
  std::string saved_;
};

TEST_F(FullDisk, UnpackingOntoAFullDiskAsksAndRetryFinishes) {
  // Leaves 1 MiB free, too little for mid.7z to unpack.
  ASSERT_TRUE(Fill(1024 * 1024));
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=m|" + ServedAs("packages/mid.7z") + "\r\n"));
  std::atomic<bool> recordedBeforeRetry{false};
  std::atomic<int> clientsBeforeRetry{-1};
  // Deleting the filler inside the callback frees the space before Retry is pressed, so the
  // retried unpack can succeed.
  MessageBoxAnswerer answerer(IDRETRY, [&] {
    recordedBeforeRetry = !Recorded("0").empty();
    clientsBeforeRetry = CountStandIns();
    ::DeleteFileA(kFiller);
  });
  ASSERT_EQ(launcher_.Login(), S_OK);
  std::string report;
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 30000));
  ASSERT_TRUE(answerer.Answered(1000));
  EXPECT_EQ(answerer.Caption(), L"Zorvath");
  // The text names drive D: as short of space.
  EXPECT_NE(answerer.Text().find(L"磁盘D:空间不足"), std::wstring::npos) << Utf8(answerer.Text());
  EXPECT_FALSE(recordedBeforeRetry);
  // No client runs while the box is open, and the entry is not recorded until the retry finishes.
  EXPECT_EQ(clientsBeforeRetry, 0) << "the client waits for the answer";
  EXPECT_TRUE(PathExists("D:\\game\\Data\\mid.bin"));
  EXPECT_EQ(Recorded("0"), "m");
}

TEST_F(FullDisk, CancelGoesBackToTheLoginPageWithNothingStarted) {
  ASSERT_TRUE(Fill(1024 * 1024));
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=m|" + ServedAs("packages/mid.7z") + "\r\n"));
  MessageBoxAnswerer answerer(IDCANCEL);
  ASSERT_EQ(launcher_.Login(), S_OK);
  // After Cancel, the page returns and fetches the list, the window is visible on the login
  // layout, no client runs, and nothing is recorded.
  ASSERT_TRUE(launcher_.Loop().PumpUntil([&] { return answerer.Answered(0); }, 30000));
  ASSERT_TRUE(launcher_.WaitForListFetched(10000)) << "the page returns and fetches the list";
  launcher_.Loop().PumpFor(500);
  EXPECT_EQ(window_.CurrentLayout(), kLoginLayout);
  EXPECT_TRUE(::IsWindowVisible(launcher_.Hwnd()));
  EXPECT_EQ(CountStandIns(), 0);
  EXPECT_EQ(Recorded("0"), "");
}

TEST_F(FullDisk, TooLittleRoomIsToldBeforeAnythingIsFetched) {
  // same-early.7z is about 100 KB of random bytes: twice that does not fit in 64 KB.
  ASSERT_TRUE(Fill(64 * 1024));
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=e|" + ServedAs("slow/same-early.7z") + "\r\n"));
  AccessLogTail downloads("downloads.log");
  std::atomic<int> fetchesBeforeRetry{-1};
  std::atomic<int> clientsBeforeRetry{-1};
  MessageBoxAnswerer answerer(IDRETRY, [&] {
    // Counts fetches of /slow/ at the moment the question appears, to show the space check came
    // before any download.
    fetchesBeforeRetry = static_cast<int>(LinesStartingWith(downloads.Lines(), "GET /slow/").size());
    clientsBeforeRetry = CountStandIns();
    ::DeleteFileA(kFiller);
  });
  ASSERT_EQ(launcher_.Login(), S_OK);
  std::string report;
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 30000));
  ASSERT_TRUE(answerer.Answered(1000));
  EXPECT_EQ(answerer.Caption(), L"Zorvath");
  // find returning 0 means the text begins with the message naming drive D: and the extra space it
  // needs.
  EXPECT_EQ(answerer.Text().find(L"Zorvath更新需要更多磁盘空间:磁盘D:还需要约"), 0u) << Utf8(answerer.Text());
  EXPECT_EQ(fetchesBeforeRetry, 0) << "nothing starts while the player is asked";
  EXPECT_EQ(clientsBeforeRetry, 0);
  EXPECT_TRUE(PathExists("D:\\game\\Data\\same.txt"));
  EXPECT_EQ(Recorded("0"), "e");
  ::DeleteFileA("D:\\game\\Data\\same.txt");
  ::DeleteFileA("D:\\game\\Data\\pad-early.bin");
}

// As every other way out of an update: Cancel starts the client on the files as they are.
TEST_F(FullDisk, ShortDriveCancelStartsTheClientWithNothingRequested) {
  // The launcher package as a client package: about 560 KB, waiting and being unpacked; that
  // does not fit in 256 KB.
  ASSERT_TRUE(Fill(256 * 1024));
  // launcher.7z is listed as a client package so the space it needs exceeds the 256 KB left free.
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=big|" + ServedAs("packages/launcher.7z") + "\r\n"));
  AccessLogTail downloads("downloads.log");
  MessageBoxAnswerer answerer(IDCANCEL);
  ASSERT_EQ(launcher_.Login(), S_OK);
  std::string report;
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 20000));
  ASSERT_TRUE(answerer.Answered(1000));
  EXPECT_NE(answerer.Text().find(L"磁盘D:还需要约"), std::wstring::npos) << Utf8(answerer.Text());
  EXPECT_NE(answerer.Text().find(L"取消:不更新,直接启动游戏"), std::wstring::npos) << Utf8(answerer.Text());
  // Cancel here starts the client without requesting any package; the queue is empty and nothing
  // is recorded.
  EXPECT_TRUE(LinesStartingWith(downloads.Lines(), "GET /packages/").empty());
  EXPECT_EQ(window_.Queue()->Count(), 0);
  EXPECT_EQ(Recorded("0"), "");
  // Ends the started client and waits for the page to return before TearDown runs.
  ASSERT_TRUE(launcher_.EndClientAndReturn(15000));
}

}  // namespace
