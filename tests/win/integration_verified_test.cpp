// The update road acts only on bytes it could trust, with the real window, queue, apply
// thread and site: downloads that never grow past their byte budget, the list acted on is
// the list judged (not a file swapped in the temporary folder, nor a stale one), signed
// lists with a byte-order mark, secure downloads, and an archive held to its hash again
// before a Retry unpacks it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "DownloadRecorder_win.h"
#include "LauncherUnderTest_win.h"
#include "ListSigning_win.h"
#include "RootFixture_win.h"
#include "UpdateTestSupport_win.h"
#include "launcher/base/LauncherFiles.h"
#include "launcher/base/Messages.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/update/flow/StuckDownload.h"
#include "launcher/update/list/DownloadNames.h"
#include "launcher/update/list/SignatureFormats.h"
#include "winlib/AnsiText_win.h"

namespace {

const std::string kSignedListPath = "downloads/UpdataAll/Updata_Brannock/list.txt.sig";

std::string Utf8(const std::wstring& text) {
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(size > 0 ? size : 1, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], size, nullptr, nullptr);
  return bytes.c_str();
}

// Every file below a folder: its size and last write, by relative path.
using FolderState = std::map<std::string, std::string>;

void AddFolderState(const std::string& folder, const std::string& relative, FolderState& state) {
  WIN32_FIND_DATAA found;
  HANDLE find = ::FindFirstFileA((folder + relative + "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      AddFolderState(folder, relative + name + "\\", state);
      continue;
    }
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%lu:%lu %lu:%lu", found.nFileSizeHigh, found.nFileSizeLow,
                  found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime);
    state[relative + name] = stamp;
  } while (::FindNextFileA(find, &found));
  ::FindClose(find);
}

FolderState StateOf(const std::string& folder) {
  FolderState state;
  AddFolderState(folder, "", state);
  return state;
}

long long FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

class VerifiedRoad : public LauncherRoadTest {
 protected:
  VerifiedRoad() : LauncherRoadTest({"Data\\a.txt", "Data\\b.txt", "Data\\keep.dat", "client-a.7z", "client-b.7z"}) {}
  void SetUp() override {
    LauncherRoadTest::SetUp();
    listUrl_ = window_.Settings().UpdateListUrl;
  }
  void TearDown() override {
    LauncherRoadTest::TearDown();
    window_.UpdateRunner()->SetStuckDownloadPeriod(kStuckDownloadPeriodMs);
    window_.Settings().UpdateListUrl = listUrl_;
    ::DeleteFileA(OperatorSitePath(kSignedListPath).c_str());
    window_.UpdateRunner()->UseListKey(ListKey());
    launcher_.PublishList("[LoginUp]\r\nVer=2.6\r\n", kLoginPageClientEnded);
  }

  // The site serves `text` signed with the tests' key; the page is opened and the launcher
  // fetches and accepts it.
  bool PublishSignedList(const std::string& text) {
    return WriteWholeFile(OperatorSitePath(kSignedListPath), SignWithTestSiteKey(text)) && launcher_.PublishList(text);
  }
  // A list entry of a site package with the hash the signed list must give it.
  static std::string HashedEntry(const std::string& section, const char* tag, const char* package) {
    std::string bytes;
    ReadWholeFile(OperatorSitePath(std::string("downloads/packages/") + package), bytes);
    return "[Stage0_" + section + "]\r\n0=" + tag + "|" + ServedAs(std::string("packages/") + package) +
           "\r\n[Sha256_" + section + "]\r\n0=" + Sha256Hex(bytes) + "\r\n";
  }
  static std::string SignedHeader() { return "[ListInfo]\r\nSerial=1\r\nExpires=2099-12-31\r\n"; }

  // Another program of the same user replaces the update list in the temporary folder.
  bool ReplaceListFileFromOutside(const std::string& text) {
    std::string staged = scratch_ / "swapped.ini";
    if (!WriteWholeFile(staged, text)) return false;
    std::string line =
        "cmd.exe /c copy /y \"" + staged + "\" \"" + window_.UpdateRunner()->Paths().updateListPath + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
      return false;
    }
    winlib::UniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
    ::WaitForSingleObject(process.Get(), 10000);
    std::string now;
    return ReadWholeFile(window_.UpdateRunner()->Paths().updateListPath, now) && now == text;
  }
  // Another program posts UM_RUN_UPDATE with `which`.
  bool PostRunUpdateFromOutside(WPARAM which) {
    char text[3][32];
    std::snprintf(text[0], sizeof text[0], "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(launcher_.Hwnd())));
    std::snprintf(text[1], sizeof text[1], "%x", UM_RUN_UPDATE);
    std::snprintf(text[2], sizeof text[2], "%llx", static_cast<unsigned long long>(which));
    StartedProcess poster(TestProgramDirectory() + "win_post_message.exe", {text[0], text[1], text[2]});
    return poster.WaitForExit(10000) == 0;
  }
  // Opens the login page and dispatches until the list fetch has ended, whatever its outcome.
  void OpenPageAndWaitForTheFetch() {
    ::PostMessageA(launcher_.Hwnd(), UM_LOGIN_PAGE, 0, kLoginPageOpen);
    launcher_.Loop().PumpUntil([&] { return window_.UpdateRunner()->Flow().Phase() == UpdatePhase::UpdateList; },
                               10000);
    launcher_.Loop().PumpUntil([&] { return window_.Queue()->State() != BatchState::Pending; }, 20000);
  }
  // Logs in; the one package keeps failing, so the player is asked, and Cancel goes back to
  // the login page. The box's text. While waiting, `watch` runs after every message.
  std::wstring RefusedPackage(const std::function<void()>& watch = [] {}) {
    window_.UpdateRunner()->SetStuckDownloadPeriod(2500);
    MessageBoxAnswerer answerer(IDCANCEL);
    if (launcher_.Login() != S_OK) return L"(login refused)";
    if (!launcher_.Loop().PumpUntil(
            [&] {
              watch();
              return answerer.Answered(0);
            },
            20000)) {
      return L"(no box)";
    }
    launcher_.WaitForListFetched(10000);
    return answerer.Text();
  }

  TestServer server_;
  ScratchFolder scratch_{"verified"};
  std::string listUrl_;
};

TEST_F(VerifiedRoad, ListOrSignatureAnnouncingATerabyteIsRefusedWithNothingWritten) {
  ASSERT_TRUE(server_.Ready()) << "the test server fixture did not run";
  ASSERT_TRUE(launcher_.PublishList("[LoginUp]\r\nVer=2.6\r\n"));
  const UpdateListText* held = window_.UpdateRunner()->AcceptedList();
  ASSERT_NE(held, nullptr);
  const std::string signedList = SignedHeader() + "[LoginUp]\r\nVer=2.6\r\n";
  ASSERT_TRUE(server_.PutStatic("endless-sig.txt", signedList));

  struct Case {
    const char* what;
    std::string url;
    bool keyed;
  } cases[] = {
      {"the list", server_.Url("/endless/1000000000000/list.txt"), false},
      {"the signature", server_.Url("/endlesssig/1000000000000/endless-sig.txt"), true},
  };
  for (const Case& c : cases) {
    if (c.keyed) {
      window_.UpdateRunner()->UseListKey(TestSiteListKey());
      held = nullptr;
    }
    FolderState game = StateOf(launcher_.Directory());
    window_.Settings().UpdateListUrl = c.url;
    long long largest = 0;
    ::PostMessageA(launcher_.Hwnd(), UM_LOGIN_PAGE, 0, kLoginPageOpen);
    launcher_.Loop().PumpUntil([&] { return window_.UpdateRunner()->Flow().Phase() == UpdatePhase::UpdateList; },
                               10000);
    ASSERT_TRUE(launcher_.Loop().PumpUntil(
        [&] {
          // The fetch's own files; the list it replaces stays as it is.
          for (const char* suffix : {".unverified", ".unverified.sig"}) {
            largest = std::max(largest, FileSize(window_.UpdateRunner()->Paths().updateListPath + suffix));
          }
          return window_.Queue()->State() != BatchState::Pending;
        },
        20000))
        << c.what << ": the attempt did not end";
    // The answer announced more than the list's 16 MiB or the signature's 1 KiB: refused
    // before a byte of it was written, and the list held before stays the one in use.
    EXPECT_LE(largest, c.keyed ? static_cast<long long>(signedList.size()) : 0) << c.what;
    EXPECT_EQ(window_.UpdateRunner()->AcceptedList(), held) << c.what;
    EXPECT_EQ(StateOf(launcher_.Directory()), game) << c.what;
  }
}

// A list that does not arrive ends its batch: the flow does not have it asked for again before
// the page opens again (the queue would otherwise retry it after a pause).
TEST_F(VerifiedRoad, AListThatFailsIsNotFetchedAgainUntilThePageOpens) {
  ASSERT_TRUE(server_.Ready()) << "the test server fixture did not run";
  const std::string tag = "failing-list";
  window_.Settings().UpdateListUrl = server_.Url("/missing/" + tag + "/list.txt");
  ::PostMessageA(launcher_.Hwnd(), UM_LOGIN_PAGE, 0, kLoginPageOpen);
  EXPECT_TRUE(launcher_.Loop().PumpUntil(
      [&] { return !server_.Requests(tag).empty() && window_.Queue()->Count() == 0; }, 20000))
      << "the failed list's batch did not end";
  launcher_.Loop().PumpFor(2500);  // well past the queue's first retry pause
  EXPECT_EQ(server_.Requests(tag).size(), 1u);
}

TEST_F(VerifiedRoad, LauncherPackageAnnouncingATerabyteIsRefusedEachTime) {
  ASSERT_TRUE(server_.Ready()) << "the test server fixture did not run";
  FolderState game = StateOf(launcher_.Directory());
  const std::string tag = "terabyte-launcher";
  ASSERT_TRUE(launcher_.PublishList(
      "[LoginUp]\r\nVer=2.7\r\nUrl=" + server_.Url("/endless/1000000000000/" + tag + "/launcher.7z") + "\r\n"));
  long long largest = 0;
  // Each attempt ends at its answer and the next follows the back-off (about 1 s, then 2 s).
  EXPECT_TRUE(launcher_.Loop().PumpUntil(
      [&] {
        largest = std::max(largest, FileSize(Path("launcher.7z")) + FileSize(Path("launcher.7z.ltpart")));
        return server_.Requests(tag).size() >= 2;
      },
      15000));
  EXPECT_EQ(largest, 0);
  EXPECT_EQ(StateOf(launcher_.Directory()), game);
}

TEST_F(VerifiedRoad, PackageWithAnEndlessChunkedBodyNeverGrowsPastItsSize) {
  ASSERT_TRUE(server_.Ready()) << "the test server fixture did not run";
  FolderState game = StateOf(launcher_.Directory());
  ASSERT_TRUE(
      launcher_.PublishList("[Stage0_All]\r\n0=c|" + server_.Url("/chunked/300000/chunked/pkg.7z") + "|300000\r\n"));
  long long largest = 0;
  std::wstring box = RefusedPackage([&] {
    for (const std::string& name : FilesMatching(launcher_.Directory(), "*pkg*")) {
      largest = std::max(largest, FileSize(Path(name)));
    }
  });
  EXPECT_NE(box.find(L"更新包pkg.7z多次下载都不完整"), std::wstring::npos) << Utf8(box);
  EXPECT_GT(server_.Requests("/chunked/300000/chunked/").size(), 1u);
  EXPECT_LE(largest, 300000);
  EXPECT_EQ(launcher_.Recorded("Stage0", "0"), "");
  EXPECT_EQ(StateOf(launcher_.Directory()), game);
}

TEST_F(VerifiedRoad, ListSwappedInTheTemporaryFolderAfterItWasJudgedIsNotActedOn) {
  window_.UpdateRunner()->UseListKey(TestSiteListKey());
  ASSERT_TRUE(WriteWholeFile(Path("Data\\keep.dat"), "keep"));
  ASSERT_TRUE(PublishSignedList(SignedHeader() + HashedEntry("All", "g", "client-a.7z")));
  // Between the page's opening and the login another program of the player puts its own
  // list where the launcher keeps it: a deletion and another package, no signature.
  ASSERT_TRUE(ReplaceListFileFromOutside("[Delete_All]\r\n0=x|Data\\keep.dat\r\n[Stage0_All]\r\n0=e|" +
                                         ServedAs("packages/client-b.7z") + "\r\n"));
  AccessLogTail downloads("downloads.log");
  ASSERT_EQ(launcher_.Login(), S_OK);
  std::string report;
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 20000));
  EXPECT_EQ(Read("Data\\a.txt"), "client package a\r\n");
  EXPECT_FALSE(Exists("Data\\b.txt"));
  EXPECT_EQ(Read("Data\\keep.dat"), "keep");
  EXPECT_EQ(launcher_.Recorded("Stage0", "0"), "g");
  EXPECT_EQ(launcher_.Recorded("Delete", "0"), "");
  std::vector<std::string> lines = downloads.WaitForLines(1, 5000);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /packages/client-b.7z 200"), 0);
  ASSERT_TRUE(launcher_.EndClientAndReturn(15000));
}

TEST_F(VerifiedRoad, UpdateChecksPostedFromOutsideActOnNoStaleList) {
  window_.UpdateRunner()->UseListKey(TestSiteListKey());
  ASSERT_TRUE(WriteWholeFile(Path("Data\\keep.dat"), "keep"));
  // The site's list is unsigned, so this run accepts none; a list from before lies in the
  // temporary folder.
  ASSERT_TRUE(WriteSiteUpdateList(SignedHeader() + "[Stage0_All]\r\n0=u|" + ServedAs("packages/client-a.7z") + "\r\n"));
  OpenPageAndWaitForTheFetch();
  ASSERT_EQ(window_.UpdateRunner()->AcceptedList(), nullptr);
  ASSERT_TRUE(ReplaceListFileFromOutside("[LoginUp]\r\nVer=2.7\r\nUrl=" + ServedAs("packages/stage.7z") +
                                         "\r\n[Delete_All]\r\n0=x|Data\\keep.dat\r\n[Stage0_All]\r\n0=e|" +
                                         ServedAs("packages/client-b.7z") + "\r\n"));
  AccessLogTail downloads("downloads.log");
  DebugOutputCapture traces;
  ASSERT_TRUE(PostRunUpdateFromOutside(1));
  ASSERT_TRUE(PostRunUpdateFromOutside(0));
  launcher_.Loop().PumpFor(2000);
  EXPECT_EQ(Read("Data\\keep.dat"), "keep");
  EXPECT_FALSE(Exists("Data\\b.txt"));
  EXPECT_FALSE(Exists("RidaVadoz.new"));
  for (const std::string& line : downloads.Lines()) EXPECT_NE(line.find("/packages/"), 4u) << line;
  EXPECT_EQ(launcher_.Recorded("Delete", "0"), "");
  EXPECT_EQ(CountStandIns(), 0);
  EXPECT_EQ(window_.CurrentLayout(), kLoginLayout);
  std::vector<std::string> texts = traces.Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(),
                       "LoginTarn: update check ignored: no update list was accepted in this run"),
            2);
}

TEST_F(VerifiedRoad, SignedListWithAByteOrderMarkInstallsAsWithout) {
  window_.UpdateRunner()->UseListKey(TestSiteListKey());
  const std::string list =
      SignedHeader() + "[Delete_All]\r\n0=d|Data\\keep.dat\r\n" + HashedEntry("All", "b1", "client-a.7z");
  std::vector<FolderState> results;
  std::vector<std::string> records;
  for (const std::string& text : {"\xEF\xBB\xBF" + list, list}) {
    ::DeleteFileA(launcher_.LocalRecordPath().c_str());
    ::DeleteFileA(Path("Data\\a.txt").c_str());
    ASSERT_TRUE(WriteWholeFile(Path("Data\\keep.dat"), "keep"));
    ASSERT_TRUE(PublishSignedList(text));
    ASSERT_EQ(launcher_.Login(), S_OK);
    std::string report;
    ASSERT_TRUE(launcher_.WaitForClientStart(report, 20000));
    EXPECT_EQ(Read("Data\\a.txt"), "client package a\r\n");
    EXPECT_FALSE(Exists("Data\\keep.dat"));
    FolderState data = StateOf(Path("Data\\"));
    for (auto& file : data) file.second = Read("Data\\" + file.first);
    results.push_back(data);
    std::string record;
    ReadWholeFile(launcher_.LocalRecordPath(), record);
    records.push_back(record);
    ASSERT_TRUE(launcher_.EndClientAndReturn(15000));
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(records[0], records[1]);
}

// A signed list may still name what the launcher keeps. A deletion of the update record, or
// of the program by the short name this system gives it, is never carried out, and a package
// that holds the launcher's program is refused whole: the record, the program and the game's
// files stay as they were, and the player is asked what to do about the package.
TEST_F(VerifiedRoad, TheLaunchersOwnFilesAreNeitherDeletedNorReplaced) {
  window_.UpdateRunner()->UseListKey(TestSiteListKey());
  ASSERT_TRUE(WriteWholeFile(Path(kInstalledLauncherName), "the running launcher"));
  ASSERT_TRUE(::WritePrivateProfileStringA("Stage0", "9", "kept", launcher_.LocalRecordPath().c_str()));
  wchar_t shortPath[MAX_PATH] = {};
  ASSERT_NE(::GetShortPathNameW(winlib::WideFromAnsi(Path(kInstalledLauncherName)).c_str(), shortPath, MAX_PATH), 0u);
  std::string shortName = winlib::AnsiFromWide(shortPath);
  shortName = shortName.substr(shortName.rfind('\\') + 1);
  // The game's Data\a.txt and the launcher's program in one package (made by
  // make_archive_fixtures.py: 7-Zip would store it all the same).
  std::string owned;
  ASSERT_TRUE(ReadWholeFile(LinuxPathInWine(std::string(ARCHIVE_FIXTURES_DIR) + "/owned0.7z"), owned));
  ASSERT_TRUE(WriteWholeFile(OperatorSitePath("downloads/packages/owned.7z"), owned));
  ASSERT_TRUE(PublishSignedList(SignedHeader() + "[Delete_All]\r\n0=d|ExpData\\Updata.ini\r\n1=d|" + shortName +
                                "\r\n" + HashedEntry("All", "o", "owned.7z")));
  MessageBoxAnswerer answerer(IDCANCEL);
  ASSERT_EQ(launcher_.Login(), S_OK);
  EXPECT_TRUE(launcher_.Loop().PumpUntil([&] { return answerer.Answered(0); }, 30000))
      << "the player was not asked about the package";
  launcher_.WaitForListFetched(10000);
  std::cout << "FIGURE the program's short name: " << shortName << ", the box: " << Utf8(answerer.Text()) << "\n";
  EXPECT_EQ(Recorded("Stage0", "9"), "kept");
  EXPECT_EQ(Recorded("Delete", "0"), "");
  EXPECT_EQ(Recorded("Delete", "1"), "");
  EXPECT_EQ(Recorded("Stage0", "0"), "");
  EXPECT_EQ(Read(kInstalledLauncherName), "the running launcher");
  EXPECT_FALSE(Exists("Data\\a.txt"));
  ::DeleteFileA(Path(kInstalledLauncherName).c_str());
  ::DeleteFileA(OperatorSitePath("downloads/packages/owned.7z").c_str());
}

TEST_F(VerifiedRoad, RetryHoldsTheArchiveToItsHashAgain) {
  // The package cannot be unpacked while its file is held open; while the player is asked,
  // the archive waiting on disk is changed in one byte.
  ASSERT_TRUE(WriteWholeFile(Path("Data\\a.txt"), "held"));
  winlib::UniqueFileHandle held(::CreateFileA(Path("Data\\a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  ASSERT_TRUE(launcher_.PublishList(HashedEntry("All", "h", "client-a.7z")));
  AccessLogTail downloads("downloads.log");
  std::atomic<int> changed{0};
  MessageBoxAnswerer answerer(IDRETRY, [&] {
    held.Reset();
    const std::string archive = std::string(kDownloadFolder) + "\\" + EntryDownloadName(0, "h");
    std::string bytes;
    if (ReadWholeFile(Path(archive), bytes) && bytes.size() >= 64) {
      bytes[40] ^= 0x01;
      if (WriteWholeFile(Path(archive), bytes)) ++changed;
    }
  });
  ASSERT_EQ(launcher_.Login(), S_OK);
  std::string report;
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 30000));
  ASSERT_TRUE(answerer.Answered(1000));
  EXPECT_EQ(changed, 1);
  // The changed archive was not unpacked: it was fetched again, and only the player's one
  // answer was asked for.
  std::vector<std::string> lines = downloads.WaitForLines(2, 5000);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /packages/client-a.7z 200"), 2);
  EXPECT_EQ(Read("Data\\a.txt"), "client package a\r\n");
  EXPECT_EQ(launcher_.Recorded("Stage0", "0"), "h");
  ASSERT_TRUE(launcher_.EndClientAndReturn(15000));
}

TEST_F(VerifiedRoad, PackagesOverHttpsInstallOnlyFromATrustedServer) {
  AccessLogTail trusted("tls.log");
  AccessLogTail untrusted("untrusted-tls.log");
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=s0|" + SecureDownloads(true) + "/packages/client-a.7z|" +
                                    ListedSize("client-a.7z") + "\r\n"));
  ASSERT_EQ(launcher_.Login(), S_OK);
  std::string report;
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 20000));
  EXPECT_TRUE(Exists("Data\\a.txt"));
  EXPECT_EQ(launcher_.Recorded("Stage0", "0"), "s0");
  EXPECT_EQ(trusted.WaitForLines(1, 5000), (std::vector<std::string>{"GET /packages/client-a.7z 200"}));
  ASSERT_TRUE(launcher_.EndClientAndReturn(15000));

  // A certificate of an authority the system does not trust: never fetched, never installed,
  // and the player is told why.
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=r|" + SecureDownloads(false) + "/packages/client-b.7z|" +
                                    ListedSize("client-b.7z") + "\r\n"));
  std::wstring box = RefusedPackage();
  EXPECT_NE(box.find(L"无法与更新服务器建立可信的安全连接,更新包client-b.7z"), std::wstring::npos) << Utf8(box);
  EXPECT_TRUE(untrusted.Lines().empty());
  EXPECT_FALSE(Exists("Data\\b.txt"));
  EXPECT_FALSE(Exists("client-b.7z"));
  EXPECT_EQ(launcher_.Recorded("Stage0", "0"), "s0");
  EXPECT_EQ(window_.CurrentLayout(), kLoginLayout);

  // A trusted server that redirects to plain HTTP: the bytes would not be the ones TLS vouched for.
  ASSERT_TRUE(launcher_.PublishList("[Stage0_All]\r\n0=r|" + SecureDownloads(true) + "/to-plain/packages/client-b.7z|" +
                                    ListedSize("client-b.7z") + "\r\n"));
  box = RefusedPackage();
  EXPECT_NE(box.find(L"可信的安全连接"), std::wstring::npos) << Utf8(box);
  EXPECT_FALSE(Exists("Data\\b.txt"));
  EXPECT_EQ(launcher_.Recorded("Stage0", "0"), "s0");
}

}  // namespace
