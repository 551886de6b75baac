// Many sources with the launcher whole: list addresses that lie are skipped; packages come
// from mirrors that crawl, lie or stall, and from the player's own folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DownloadRecorder_win.h"
#include "Endpoints.h"

#include "LauncherUnderTest_win.h"
#include "ListSigning_win.h"
#include "SourcesSupport_win.h"
#include "UpdateTestSupport_win.h"
#include "launcher/base/Messages.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/PackageSources.h"
#include "launcher/update/record/LocalRecord_win.h"

namespace {

bool SameBytesAs(const std::string& path, const std::string& bytes) {
  std::string now;
  return ReadWholeFile(path, now) && now == bytes;
}

const std::string kListOnServer = kListPathOnServer;

// A package of the mirrored set (tests/win/fixtures/make_mirror_fixtures.py).
struct Published {
  std::string name;
  std::string size;
  std::string sha256;
};
std::vector<Published> ReadPublished(const std::string& manifest) {
  std::string text;
  std::vector<Published> packages;
  ReadWholeFile(OperatorSitePath(manifest), text);
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    std::string line = text.substr(begin, end - begin);
    std::size_t a = line.find('|'), b = line.rfind('|');
    if (a == std::string::npos || a == b) continue;
    packages.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return packages;
}

// A list of `packages` at `base` (ending in "/"), each with its hash, and these mirrors.
std::string ListOf(const std::vector<Published>& packages, const std::string& base,
                   const std::vector<std::string>& mirrors) {
  std::string stage0 = "[Stage0_All]\r\n", hashes = "[Sha256_All]\r\n", listed = "[Mirrors]\r\n";
  for (std::size_t n = 0; n < packages.size(); ++n) {
    const std::string key = std::to_string(n);
    stage0 += key + "=1.0." + key + "|" + base + packages[n].name + "|" + packages[n].size + "\r\n";
    hashes += key + "=" + packages[n].sha256 + "\r\n";
  }
  for (std::size_t n = 0; n < mirrors.size(); ++n) listed += std::to_string(n) + "=" + mirrors[n] + "\r\n";
  return "[LoginUp]\r\nVer=2.6\r\n" + stage0 + hashes + (mirrors.empty() ? std::string() : listed);
}

class ManySources : public LauncherRoadTest {
 protected:
  ManySources() : LauncherRoadTest({}) {}
  void SetUp() override {
    LauncherRoadTest::SetUp();
    listAddresses_ = window_.Settings().UpdateListUrl;
  }
  void TearDown() override {
    window_.Settings().UpdateListUrl = listAddresses_;
    ::DeleteFileA(OperatorSitePath("downloads" + kListOnServer + ".sig").c_str());
    window_.UpdateRunner()->UseListKey(ListKey());
    LauncherRoadTest::TearDown();
    launcher_.PublishList("[LoginUp]\r\nVer=2.6\r\n", kLoginPageClientEnded);
  }

  // The site serves a list of this serial, signed with the tests' key.
  static bool PublishSigned(int serial) {
    const std::string list =
        "[ListInfo]\r\nSerial=" + std::to_string(serial) + "\r\nExpires=2099-12-31\r\n" + "[LoginUp]\r\nVer=2.6\r\n";
    return WriteWholeFile(OperatorSitePath("downloads" + kListOnServer + ".sig"), SignWithTestSiteKey(list)) &&
           WriteSiteUpdateList(list);
  }
  // Opens the login page with these list addresses; the milliseconds until the launcher had
  // a list, or -1 when the fetch failed or took more than 20 s.
  long long FetchFrom(const std::string& addresses) {
    window_.Settings().UpdateListUrl = addresses;
    const UpdateListText* before = window_.UpdateRunner()->AcceptedList();
    const ULONGLONG start = ::GetTickCount64();
    ::PostMessageA(launcher_.Hwnd(), UM_LOGIN_PAGE, 0, kLoginPageOpen);
    bool fetched = launcher_.Loop().PumpUntil(
        [&] {
          const UpdateListText* now = window_.UpdateRunner()->AcceptedList();
          return now != nullptr && now != before;
        },
        20000);
    return fetched ? static_cast<long long>(::GetTickCount64() - start) : -1;
  }
  std::uint64_t AcceptedSerial() const {
    const UpdateListText* list = window_.UpdateRunner()->AcceptedList();
    return list == nullptr ? 0 : ReadListInfo(*list).serial;
  }

  // A login with `list` published, from nothing fetched or installed before to the client's
  // start; the milliseconds it took, or -1 when the client did not start.
  long long TimedUpdate(const std::string& list, const std::vector<std::string>& installed) {
    ForgetEverything(installed);
    if (!launcher_.PublishList(list)) return -1;
    const ULONGLONG start = ::GetTickCount64();
    std::string report;
    if (launcher_.Login() != S_OK || !launcher_.WaitForClientStart(report, 120000)) return -1;
    const long long took = static_cast<long long>(::GetTickCount64() - start);
    return launcher_.EndClientAndReturn(15000) ? took : -1;
  }
  // No record, no download kept and none of these files: the next update starts from nothing.
  void ForgetEverything(const std::vector<std::string>& installed) {
    ::DeleteFileA(launcher_.LocalRecordPath().c_str());
    RemoveTree(Path(kDownloadFolder));
    for (const std::string& name : installed) ::DeleteFileA(Path(name).c_str());
  }
  // The file at `relative` is the one the fixture made.
  bool Installed(const std::string& relative) const {
    return SameBytes(Path(relative), OperatorSitePath("mirrored-content\\" + relative));
  }

  std::string listAddresses_;
};

// A caching edge serves the list it cached before the operator published a newer one. Put
// first among the list addresses, its list (signed, but older than the one the launcher took
// last) is a stale source's: skipped, and the operator's own server's list taken, all within
// 5 s.
TEST_F(ManySources, AStaleListAtTheFirstListAddressIsSkippedWithinFiveSeconds) {
  CachingEdge edge(STALE_EDGE_DIR);
  ASSERT_TRUE(edge.Ready()) << "the stale edge fixture did not run";
  const std::string origin = listAddresses_;
  const std::string cached = edge.Address() + kListOnServer;
  window_.UpdateRunner()->UseListKey(TestSiteListKey());
  // A serial recorded by an earlier run would make 30 stale already.
  ::DeleteFileA(launcher_.LocalRecordPath().c_str());
  // The edge takes serial 30 into its cache; the launcher takes it from there.
  ASSERT_TRUE(PublishSigned(30));
  ASSERT_GE(FetchFrom(cached), 0);
  ASSERT_EQ(AcceptedSerial(), 30u);
  // The operator publishes 31, which the launcher takes from the operator's server.
  ASSERT_TRUE(PublishSigned(31));
  ASSERT_GE(FetchFrom(origin), 0);
  ASSERT_EQ(AcceptedSerial(), 31u);
  std::uint64_t recorded = 0;
  ASSERT_TRUE(LocalRecord(launcher_.LocalRecordPath()).HighestSerial(recorded));
  ASSERT_EQ(recorded, 31u);

  const std::size_t edgeBefore = edge.Requests(kListOnServer).size();
  AccessLogTail downloads("bytes.log");
  long long took = FetchFrom(cached + ";" + origin);
  ASSERT_GE(took, 0) << "no list was taken";
  EXPECT_LT(took, 5000) << "the stale list took too long to be skipped";
  EXPECT_EQ(AcceptedSerial(), 31u);
  // The edge was asked first, and answered from its cache.
  std::vector<std::string> asked = edge.Requests(kListOnServer);
  ASSERT_GT(asked.size(), edgeBefore);
  EXPECT_NE(asked[edgeBefore].find("_HIT/200"), std::string::npos) << asked[edgeBefore];
  EXPECT_FALSE(Served(downloads, kListOnServer).empty()) << "the operator's server was not asked";
}

// Three mirrors and a slow origin: one mirror sends 256 KB/s, one lies (a package changed in
// one byte, an HTML page for another), one is healthy; the origin sends 32 KB/s. The update
// installs exactly the published files, none of the lying mirror's bytes among them, and the
// crawling sources carry less than one package between them: a launcher that waited on either
// would take a whole package from it. How fast this is beside the healthy mirror alone is
// bench/mirrors_bench.sh's to measure; a time here would only measure the machine's load.
TEST_F(ManySources, ThreeMirrorsAndASlowOriginLeaveNoPackageToTheCrawlingSources) {
  const std::vector<Published> packages = ReadPublished("downloads/slow/mirrored/packages.txt");
  ASSERT_EQ(packages.size(), 4u) << "the mirrored packages fixture did not run";
  const std::vector<std::string> installed = {"Data\\mirrored-0.bin", "Data\\mirrored-1.bin", "Data\\mirrored-2.bin",
                                              "Data\\mirrored-3.bin"};
  const std::string healthy = SiteMirror("healthy"), slow = SiteMirror("slow"), lying = SiteMirror("lying");
  const std::string place = "/slow/mirrored/";

  const long long alone = TimedUpdate(ListOf(packages, healthy + place, {}), installed);
  ASSERT_GT(alone, 0) << "the update from the healthy mirror alone did not finish";
  for (const std::string& file : installed) EXPECT_TRUE(Installed(file)) << file;

  AccessLogTail lied("mirror-lying.log"), origin("bytes.log"), crawling("mirror-slow.log");
  const long long many = TimedUpdate(ListOf(packages, LOGINTARN_DOWNLOADS + place, {slow, lying, healthy}), installed);
  ASSERT_GT(many, 0) << "the update from many sources did not finish";
  for (const std::string& file : installed) EXPECT_TRUE(Installed(file)) << file;
  std::printf("update from the healthy mirror alone %lld ms, from all four sources %lld ms\n", alone, many);
  // The lying mirror was asked, and answered with what it has; none of it is installed.
  EXPECT_FALSE(lied.WaitForLines(1, 5000).empty()) << "the lying mirror was never asked";
  EXPECT_FALSE(origin.Lines().empty()) << "the origin was never asked";
  // A connection the race ended is logged when the server sees it closed.
  ::Sleep(1000);
  long long crawled = 0, smallest = 0;
  for (const Published& p : packages) {
    crawled += BytesOf(Served(origin, place + p.name)) + BytesOf(Served(crawling, place + p.name));
    const long long size = std::atoll(p.size.c_str());
    if (smallest == 0 || size < smallest) smallest = size;
  }
  EXPECT_LT(crawled, smallest) << "the crawling sources sent " << crawled << " bytes";
  ForgetEverything(installed);
}

// A mirror that stops sending in the middle of a package costs at most 10 s: the package goes
// on from another source with a range.
TEST_F(ManySources, AMirrorThatStallsMidFileCostsAtMostTenSeconds) {
  TestServer server;
  ASSERT_TRUE(server.Ready()) << "the test server fixture did not run";
  std::vector<Published> packages;
  for (const char* name : {"stall-0.7z", "stall-1.7z"}) {
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(OperatorSitePath(std::string("downloads/packages/stall/") + name), bytes))
        << "the mirrored packages fixture did not run";
    // The stalling mirror serves the same files from the test server's folder.
    ASSERT_TRUE(server.PutStatic(name, bytes));
    packages.push_back({name, std::to_string(bytes.size()), Sha256Hex(bytes)});
  }
  const std::vector<std::string> installed = {"Data\\stall-0.bin", "Data\\stall-1.bin"};
  const std::string base = std::string(LOGINTARN_DOWNLOADS) + "/packages/stall/";
  const long long plain = TimedUpdate(ListOf(packages, base, {}), installed);
  ASSERT_GT(plain, 0);
  // The board asks an unmeasured source only while the measured ones are busy: when the first
  // package came whole from the origin before the second was begun, the origin alone serves
  // the update and the stalling mirror is never asked. The update is made again until it is.
  bool asked = false;
  for (int run = 1; run <= 5 && !asked; ++run) {
    const long long stalled =
        TimedUpdate(ListOf(packages, base, {server.Url("/stall/200000"), SiteMirror("healthy")}), installed);
    ASSERT_GT(stalled, 0) << "the update with a stalling mirror did not finish";
    EXPECT_LE(stalled, plain + 10000) << "with the stalling mirror " << stalled << " ms, without " << plain << " ms";
    asked = !server.Requests("/stall/200000/packages/stall/").empty();
    std::printf("update without the stalling mirror %lld ms, with it %lld ms (run %d, %s)\n", plain, stalled, run,
                asked ? "the mirror was asked" : "the mirror was not asked");
    for (const std::string& file : installed) EXPECT_TRUE(Exists(file)) << file;
  }
  EXPECT_TRUE(asked) << "the stalling mirror was never asked";
  ForgetEverything(installed);
}

// The player's own folder of packages: a package lying there with the list's size and hash is
// installed with no request for it; one with a byte changed is fetched. Neither is touched.
TEST_F(ManySources, APackageInThePlayersFolderIsTakenOnlyWithTheListsHash) {
  std::vector<Published> packages;
  std::string bytes[2];
  const char* names[] = {"client-a.7z", "client-b.7z"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(ReadWholeFile(OperatorSitePath(std::string("downloads/packages/") + names[i]), bytes[i]));
    packages.push_back({names[i], std::to_string(bytes[i].size()), Sha256Hex(bytes[i])});
  }
  const std::string folder = Path("Packages\\");
  ::CreateDirectoryA(folder.c_str(), nullptr);
  std::string changed = bytes[1];
  changed[changed.size() / 2] ^= 0x01;
  ASSERT_TRUE(WriteWholeFile(folder + names[0], bytes[0]));
  ASSERT_TRUE(WriteWholeFile(folder + names[1], changed));
  ASSERT_TRUE(WriteWholeFile(folder + "notes.txt", "mine"));
  const std::vector<std::string> installed = {"Data\\a.txt", "Data\\b.txt"};
  AccessLogTail served("bytes.log");
  ASSERT_GT(TimedUpdate(ListOf(packages, std::string(LOGINTARN_DOWNLOADS) + "/packages/", {}), installed), 0);
  std::string a, b;
  EXPECT_TRUE(ReadWholeFile(Path("Data\\a.txt"), a));
  EXPECT_TRUE(ReadWholeFile(Path("Data\\b.txt"), b));
  EXPECT_EQ(a, "client package a\r\n");
  EXPECT_EQ(b, "client package b\r\n");
  served.WaitForLines(1, 5000);
  EXPECT_TRUE(Served(served, "/packages/client-a.7z").empty()) << "the package in the player's folder was fetched";
  EXPECT_EQ(Served(served, "/packages/client-b.7z").size(), 1u);
  // Nothing in the player's folder is changed or removed.
  EXPECT_TRUE(SameBytesAs(folder + names[0], bytes[0]));
  EXPECT_TRUE(SameBytesAs(folder + names[1], changed));
  EXPECT_TRUE(SameBytesAs(folder + "notes.txt", "mine"));
  RemoveTree(folder);
  ForgetEverything(installed);
}

}  // namespace
