// An operator who never adopted hashes, signatures or patch lines: a plain list read by a
// launcher without a key, with the real window, queue, apply thread and sites. Its sizes only
// hint (stale, mistyped, missing), its addresses' last parts need name no file, and a package
// that proves damaged, or a launcher package that does not unpack, is fetched anew once the
// server has mended it. With the list's hashes the sizes are exact again, key or none.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DebugOutput_win.h"
#include "DownloadRecorder_win.h"
#include "Endpoints.h"
#include "LauncherUnderTest_win.h"
#include "ListSigning_win.h"
#include "UpdateTestSupport_win.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/update/flow/StuckDownload.h"
#include "launcher/update/list/DownloadNames.h"

namespace {

const std::string kPlain = std::string(LOGINTARN_DOWNLOADS) + "/plain/";
const std::string kSignedListPath = "downloads/UpdataAll/Updata_Brannock/list.txt.sig";
constexpr int kSizedEntries = 6;

std::string Utf8(const std::wstring& text) {
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(size > 0 ? size : 1, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], size, nullptr, nullptr);
  return bytes.c_str();
}

std::string SiteBytes(const std::string& relative) {
  std::string bytes;
  ReadWholeFile(OperatorSitePath("downloads/" + relative), bytes);
  return bytes;
}

long long SizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Entry n of the plain list: package p<n>.7z under the size text the list gives it, and its
// last entry "a|b.7z" with its true size. `hashed` adds the list's hash of every package.
std::string PlainListText(bool hashed) {
  const long long half = static_cast<long long>(SiteBytes("plain/p4.7z").size()) / 2;
  const long long andAHalf = static_cast<long long>(SiteBytes("plain/p5.7z").size()) * 3 / 2;
  const std::string sizes[kSizedEntries] = {"0", "", "abc", "-1", std::to_string(half), std::to_string(andAHalf)};
  std::string list = "[Stage0_All]\r\n";
  std::string hashes = "[Sha256_All]\r\n";
  for (int n = 0; n < kSizedEntries; ++n) {
    const std::string name = "p" + std::to_string(n) + ".7z";
    list += std::to_string(n) + "=t" + std::to_string(n) + "|" + kPlain + name + "|" + sizes[n] + "\r\n";
    hashes += std::to_string(n) + "=" + Sha256Hex(SiteBytes("plain/" + name)) + "\r\n";
  }
  list += std::to_string(kSizedEntries) + "=ab|" + kPlain + "a|b.7z|" +
          std::to_string(SiteBytes("plain/a-b.7z").size()) + "\r\n";
  hashes += std::to_string(kSizedEntries) + "=" + Sha256Hex(SiteBytes("plain/a-b.7z")) + "\r\n";
  return hashed ? list + hashes : list;
}

std::vector<std::string> PlainLeftovers() {
  std::vector<std::string> files = {"Data\\plain-ab.txt", "Data\\mended.txt", "Data\\mended-pad.bin", "Data\\a.txt"};
  for (int n = 0; n < kSizedEntries; ++n) files.push_back("Data\\plain-" + std::to_string(n) + ".txt");
  return files;
}

class PlainList : public LauncherRoadTest {
 protected:
  PlainList() : LauncherRoadTest(PlainLeftovers()) {}
  void TearDown() override {
    LauncherRoadTest::TearDown();
    window_.UpdateRunner()->SetStuckDownloadPeriod(kStuckDownloadPeriodMs);
    ::DeleteFileA(OperatorSitePath(kSignedListPath).c_str());
    window_.UpdateRunner()->UseListKey(ListKey());
    // Gives up whatever batch is left and brings the login look back.
    launcher_.PublishList("[LoginUp]\r\nVer=2.6\r\n", kLoginPageClientEnded);
  }

  std::string Download(const std::string& name) const { return Path(std::string(kDownloadFolder) + "\\" + name); }
  // Nothing is kept of a download: neither the file, nor its part, nor what it knew of itself.
  bool Forgotten(const std::string& name) const {
    const std::string target = Download(name);
    return !PathExists(target) && !PathExists(target + kDownloadPartSuffix) &&
           !PathExists(target + kDownloadInfoSuffix);
  }

  TestServer server_;
};

TEST_F(PlainList, EveryEntryIsInstalledWhateverItsSizeSaysAndTheClientStarts) {
  ASSERT_TRUE(launcher_.PublishList(PlainListText(false)));
  ASSERT_EQ(launcher_.Login(), S_OK);
  std::string report;
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 30000));
  for (int n = 0; n < kSizedEntries; ++n) {
    const std::string number = std::to_string(n);
    EXPECT_EQ(Read("Data\\plain-" + number + ".txt"), "plain " + number + "\r\n") << "entry " << n;
    EXPECT_EQ(Recorded("Stage0", number.c_str()), "t" + number) << "entry " << n;
  }
  // An address whose last part no Windows file can have.
  EXPECT_EQ(Read("Data\\plain-ab.txt"), "plain a|b\r\n");
  EXPECT_EQ(Recorded("Stage0", "6"), "ab");
  EXPECT_TRUE(FilesMatching(Path(std::string(kDownloadFolder) + "\\"), "entry*").empty());
  ASSERT_TRUE(launcher_.EndClientAndReturn(15000));
}

// A size the list's hash vouches for is exact: an entry whose hash comes without a size is
// left out, and a wrong size is refused at the server's answer, before a byte of the body is
// written; the player is told once it keeps failing. So with the key, and without.
TEST_F(PlainList, WithTheListsHashesSizesAreExactAndAWrongOneIsRefusedBeforeTheBody) {
  for (bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "a launcher with the key" : "a launcher without a key");
    ::DeleteFileA(launcher_.LocalRecordPath().c_str());
    const std::string list = PlainListText(true);
    if (keyed) {
      window_.UpdateRunner()->UseListKey(TestSiteListKey());
      const std::string signedList = "[ListInfo]\r\nSerial=1\r\nExpires=2099-12-31\r\n" + list;
      ASSERT_TRUE(WriteWholeFile(OperatorSitePath(kSignedListPath), SignWithTestSiteKey(signedList)));
      ASSERT_TRUE(launcher_.PublishList(signedList));
    } else {
      ASSERT_TRUE(launcher_.PublishList(list));
    }
    AccessLogTail downloads("downloads.log");
    DebugOutputCapture traces;
    window_.UpdateRunner()->SetStuckDownloadPeriod(2500);
    MessageBoxAnswerer answerer(IDCANCEL);
    ASSERT_EQ(launcher_.Login(), S_OK);
    long long largest = -1;
    ASSERT_TRUE(launcher_.Loop().PumpUntil(
        [&] {
          for (int n : {4, 5}) {
            const std::string target = Download(EntryDownloadName(n, "t" + std::to_string(n)));
            largest = std::max({largest, SizeOf(target), SizeOf(target + kDownloadPartSuffix)});
          }
          return answerer.Answered(0);
        },
        30000))
        << "the player was never asked";
    ASSERT_TRUE(launcher_.WaitForListFetched(10000)) << "Cancel goes back to the login page";
    EXPECT_NE(answerer.Text().find(L"多次下载都不完整"), std::wstring::npos) << Utf8(answerer.Text());
    EXPECT_EQ(largest, -1) << "a body of the wrong size was written";
    std::vector<std::string> lines = downloads.Lines();
    for (int n = 0; n < kSizedEntries; ++n) {
      const std::string request = "GET /plain/p" + std::to_string(n) + ".7z 200";
      const bool asked = std::find(lines.begin(), lines.end(), request) != lines.end();
      // Entries 0 to 3 give no size a hash can vouch for; 4 and 5 the wrong one.
      EXPECT_EQ(asked, n >= 4) << "entry " << n;
      EXPECT_FALSE(Exists("Data\\plain-" + std::to_string(n) + ".txt")) << "entry " << n;
      EXPECT_EQ(Recorded("Stage0", std::to_string(n).c_str()), "") << "entry " << n;
    }
    for (int n : {4, 5}) {
      const std::string announced =
          "FileSize=" + std::to_string(SiteBytes("plain/p" + std::to_string(n) + ".7z").size());
      bool refusedAtTheAnswer = false;
      for (const std::string& text : traces.Texts()) {
        if (text.find(announced) == std::string::npos) continue;
        EXPECT_NE(text.find("RealFileSize=0, DownloadedSize=0"), std::string::npos) << text;
        refusedAtTheAnswer = true;
      }
      EXPECT_TRUE(refusedAtTheAnswer) << "entry " << n;
    }
    EXPECT_EQ(CountStandIns(), 0);
    window_.UpdateRunner()->UseListKey(ListKey());
  }
}

// Damaged on the server, the package is unpacked in vain and the player gives up; mended
// there under the same tag, the next login fetches it anew instead of the damaged copy.
TEST_F(PlainList, DamagedPackageGivenUpIsFetchedAnewOnceMended) {
  const std::string good = SiteBytes("plain/mended-good.7z");
  ASSERT_GT(good.size(), 1024u);
  std::string damaged = good;
  damaged[good.size() / 2] ^= 0x5A;  // in the packed bytes: the unpacking meets a CRC error
  ASSERT_TRUE(WriteWholeFile(OperatorSitePath("downloads/plain/mended.7z"), damaged));
  ASSERT_TRUE(
      launcher_.PublishList("[Stage0_All]\r\n0=m1|" + kPlain + "mended.7z|" + std::to_string(good.size()) + "\r\n"));
  const std::string download = EntryDownloadName(0, "m1");
  {
    MessageBoxAnswerer answerer(IDCANCEL);
    ASSERT_EQ(launcher_.Login(), S_OK);
    ASSERT_TRUE(launcher_.Loop().PumpUntil([&] { return answerer.Answered(0); }, 30000)) << "no box";
    EXPECT_NE(answerer.Text().find(L"已损坏"), std::wstring::npos) << Utf8(answerer.Text());
    ASSERT_TRUE(launcher_.WaitForListFetched(10000)) << "Cancel goes back to the login page";
  }
  EXPECT_TRUE(Forgotten(download));
  EXPECT_FALSE(Exists("Data\\mended.txt"));
  EXPECT_EQ(Recorded("Stage0", "0"), "");

  ASSERT_TRUE(WriteWholeFile(OperatorSitePath("downloads/plain/mended.7z"), good));
  AccessLogTail bytes("bytes.log");
  // Should the damaged copy be unpacked again, its box is answered, and the client then does
  // not start.
  MessageBoxAnswerer again(IDCANCEL);
  ASSERT_EQ(launcher_.Login(), S_OK);
  std::string report;
  ASSERT_TRUE(launcher_.WaitForClientStart(report, 30000)) << Utf8(again.Text());
  std::vector<ServedRequest> served = Served(bytes, "/plain/mended.7z");
  ASSERT_EQ(served.size(), 1u);
  EXPECT_EQ(served[0].bytes, static_cast<long long>(good.size()));
  EXPECT_EQ(Read("Data\\mended.txt"), "mended\r\n");
  EXPECT_EQ(Recorded("Stage0", "0"), "m1");
  ASSERT_TRUE(launcher_.EndClientAndReturn(15000));
}

// A launcher package of 300 MiB, the list giving no Size: taken whole (it is zeros, so it does
// not unpack). Given up at once, it is fetched anew by the next check, once mended under the
// same version and address.
TEST_F(PlainList, LauncherPackageWithoutSizeIsTakenWholeAndFetchedAnewOnceMended) {
  ASSERT_TRUE(server_.Ready()) << "the test server fixture did not run";
  const long long size = 300LL << 20;
  const std::string name = "plain-launcher-" + std::to_string(::GetCurrentProcessId()) + ".7z";
  const std::string url = server_.Url("/fixable/" + std::to_string(size) + "/" + name);
  const std::string list = "[LoginUp]\r\nVer=2.7\r\nUrl=" + url + "\r\n";
  const std::string download = LauncherDownloadName("2.7");
  const std::string givenUp = "LoginTarn: the launcher package did not unpack; it is fetched anew by the next check: ";
  DebugOutputCapture traces;
  ASSERT_TRUE(launcher_.PublishList(list));
  EXPECT_TRUE(launcher_.Loop().PumpUntil(
      [&] {
        bool unpacked = false;
        for (const std::string& text : traces.Texts()) {
          unpacked = unpacked || (text.compare(0, givenUp.size(), givenUp) == 0 && text.find(download) != text.npos);
        }
        return unpacked && Forgotten(download);
      },
      180000))
      << "sent " << server_.BytesSent(name) << " bytes";
  EXPECT_EQ(server_.Requests(name).size(), 1u);
  EXPECT_EQ(server_.BytesSent(name), size);
  EXPECT_FALSE(Exists("RidaVadoz.new"));

  std::string mended;
  ASSERT_TRUE(ReadWholeFile(OperatorSitePath("downloads/packages/client-a.7z"), mended));
  ASSERT_TRUE(server_.PutStatic(name, mended));
  ASSERT_TRUE(launcher_.PublishList(list));
  EXPECT_TRUE(launcher_.Loop().PumpUntil(
      [&] { return server_.Requests(name).size() >= 2 && Exists("Data\\a.txt") && Forgotten(download); }, 30000));
  EXPECT_EQ(server_.Requests(name).size(), 2u);
  EXPECT_EQ(Read("Data\\a.txt"), "client package a\r\n");
}

}  // namespace
