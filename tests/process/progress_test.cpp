// What a launcher keeps across its own runs: a player closes it in the middle of an update
// and starts it again. The page stand-in build logs in by itself; the game client is the
// stand-in; the operator site serves the packages and logs every byte it sends.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "Endpoints.h"
#include "LauncherProcess_win.h"
#include "UpdateTestSupport_win.h"

namespace {

const std::string kSite = std::string(LOGINTARN_DOWNLOADS) + "/";
const char kNoUpdateList[] = "[LoginUp]\r\nVer=2.6\r\n";
const char kLoginArguments[] = "--login p1 127.0.0.1 7000 12 token name s12 --delay 300";

long long FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The largest file below `folder` whose name passes `wanted`.
long long LargestFile(const std::string& folder, const std::function<bool(const std::string&)>& wanted) {
  long long largest = -1;
  WIN32_FIND_DATAA data;
  winlib::UniqueFindHandle find(::FindFirstFileA((folder + "*").c_str(), &data));
  if (!find) return largest;
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    long long size = -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      size = LargestFile(folder + name + "\\", wanted);
    } else if (wanted(name)) {
      size = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    if (size > largest) largest = size;
  } while (::FindNextFileA(find.Get(), &data));
  return largest;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  while (!done()) {
    if (::GetTickCount64() >= deadline) return false;
    ::Sleep(50);
  }
  return true;
}

class LauncherRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeGameDirectory(game_.Path());
    exe_ = game_ / "LoginTarn.exe";
    ASSERT_TRUE(::CopyFileA((TestProgramDirectory() + "player\\LoginTarn.exe").c_str(), exe_.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA((TestProgramDirectory() + "Client.exe").c_str(), (game_ / "Client.exe").c_str(), FALSE));
    report_ = game_ / "client-report.txt";
    ::SetEnvironmentVariableA("CLIENT_STAND_IN_REPORT", report_.c_str());
  }
  void TearDown() override {
    WriteSiteUpdateList(kNoUpdateList);
    for (const char* path : {"LoginTarn.exe", "Client.exe"}) {
      for (unsigned long id : ProcessesOf(game_ / path)) {
        winlib::UniqueKernelHandle p(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        if (p) ::TerminateProcess(p.Get(), 1);
        if (p) ::WaitForSingleObject(p.Get(), 5000);
      }
    }
  }

  bool StartLauncher(ProcessUnderTest& launcher) {
    ::DeleteFileA(report_.c_str());
    return launcher.Start(exe_, kLoginArguments);
  }
  bool ClientStarted(DWORD timeoutMs) const {
    std::string report;
    return WaitUntil([&] { return ReadWholeFile(report_, report); }, timeoutMs);
  }
  // Closes the launcher as its close button would after the player confirmed; the time
  // until no launcher process is left, or -1.
  long long Close(const ProcessUnderTest& launcher) {
    HWND window = WaitForTopLevelWindow(launcher.Id(), L"Zorvath", 5000);
    if (window == nullptr) return -1;
    ULONGLONG start = ::GetTickCount64();
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    if (!WaitUntil([&] { return ProcessesOf(exe_).empty(); }, 60000)) return -1;
    return static_cast<long long>(::GetTickCount64() - start);
  }
  std::string Recorded(const char* key) const {
    char value[64] = {};
    ::GetPrivateProfileStringA("Stage0", key, "", value, sizeof value, (game_ / "ExpData\\Updata.ini").c_str());
    return value;
  }

  ScratchFolder game_{"progress_game"};
  std::string exe_;
  std::string report_;
};

// Closed while a slow package is half here and a whole one waits behind it: every launcher
// process ends within a second, and the next run asks only for the rest of the slow one and
// the last byte of the whole one.
TEST_F(LauncherRuns, ClosedHalfWayResumesWithARangeAndKeepsWholePackages) {
  const long long size = FileSize(OperatorSitePath("downloads/slow/resume.7z"));
  ASSERT_GT(size, 0);
  ASSERT_TRUE(WriteSiteUpdateList("[Stage0_All]\r\n0=r|" + ServedAs("slow/resume.7z") + "\r\n1=a|" +
                                  ServedAs("packages/client-a.7z") + "\r\n"));
  AccessLogTail bytes("bytes.log");
  long long took = -1;
  {
    ProcessUnderTest launcher;
    ASSERT_TRUE(StartLauncher(launcher));
    auto part = [&] { return LargestFile(game_.Path(), [](const std::string& n) { return EndsWith(n, ".ltpart"); }); };
    ASSERT_TRUE(WaitUntil([&] { return part() >= size / 2; }, 30000)) << "the slow package never got half way";
    took = Close(launcher);
    ASSERT_GE(took, 0) << "the launcher did not end";
  }
  ProcessUnderTest again;
  ASSERT_TRUE(StartLauncher(again));
  bool started = ClientStarted(40000);
  std::vector<ServedRequest> slow = Served(bytes, "/slow/resume.7z");
  std::vector<ServedRequest> whole = Served(bytes, "/packages/client-a.7z");
  std::cout << "FIGURE resume: every launcher process ended " << took << " ms after the close; client started "
            << started << "; resume.7z (" << size << " bytes) asked " << slow.size() << " times, " << BytesOf(slow)
            << " bytes sent, second range \"" << (slow.size() > 1 ? slow[1].range : std::string())
            << "\"; client-a.7z asked " << whole.size() << " times, " << BytesOf(whole) << " bytes\n";
  EXPECT_LE(took, 1000);
  ASSERT_TRUE(started);
  ASSERT_EQ(slow.size(), 2u);
  EXPECT_EQ(slow[1].status, 206);
  ASSERT_EQ(slow[1].range.compare(0, 6, "bytes="), 0) << slow[1].range;
  // The rest from where the kept part ended: what was on disk at the close is never asked for
  // again (bytes still on their way then are, which a close within a second has to accept).
  const long long from = std::atoll(slow[1].range.c_str() + 6);
  EXPECT_GE(from, size / 2);
  EXPECT_LE(from, slow[0].bytes);
  EXPECT_EQ(slow[1].bytes, size - from);
  // This list gives no hashes: a whole package is not taken on its own word by the next run,
  // which asks the server for its last byte, tied to the validator of the answer that began it,
  // and takes none of its other bytes again.
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(whole[1].status, 206);
  EXPECT_EQ(whole[1].bytes, 1);
  EXPECT_EQ(Recorded("0"), "r");
  EXPECT_EQ(Recorded("1"), "a");
}

// Closed while a 1 GiB file is being unpacked: every launcher process ends within a second, no
// file of the game is left half written, and the next run finishes the update.
TEST_F(LauncherRuns, ClosedDuringALargeUnpackEndsAtOnceAndTheNextRunFinishes) {
  const long long unpacked = 1024LL * 1024 * 1024;
  ASSERT_TRUE(WriteSiteUpdateList("[Stage0_All]\r\n0=h|" + ServedAs("packages/huge.7z") + "\r\n"));
  AccessLogTail bytes("bytes.log");
  long long took = -1;
  {
    ProcessUnderTest launcher;
    ASSERT_TRUE(StartLauncher(launcher));
    auto unpacking = [&] {
      return LargestFile(game_.Path(), [](const std::string& n) { return !EndsWith(n, ".7z"); });
    };
    ASSERT_TRUE(WaitUntil([&] { return unpacking() >= 64LL * 1024 * 1024; }, 60000)) << "no unpacking seen";
    took = Close(launcher);
  }
  long long left = FileSize(game_ / "Data\\huge.bin");
  ProcessUnderTest again;
  ASSERT_TRUE(StartLauncher(again));
  bool started = ClientStarted(120000);
  std::cout << "FIGURE close: every launcher process ended " << took << " ms after the close; Data\\huge.bin then "
            << left << " bytes; next run started the client " << started << ", huge.bin "
            << FileSize(game_ / "Data\\huge.bin") << " bytes, huge.7z asked "
            << Served(bytes, "/packages/huge.7z").size() << " times\n";
  ASSERT_GE(took, 0) << "the launcher did not end";
  EXPECT_LE(took, 1000);
  EXPECT_TRUE(left == -1 || left == unpacked) << left;
  ASSERT_TRUE(started);
  EXPECT_EQ(FileSize(game_ / "Data\\huge.bin"), unpacked);
  EXPECT_EQ(Recorded("0"), "h");
}

}  // namespace
