// Downloads from many sources, with the queue: a slow connection raced from an idle source,
// a package through a caching edge that resumes after a cut, and an edge that serves a stale
// copy, demoted while the origin serves.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "DownloadRecorder_win.h"
#include "SourcesSupport_win.h"
#include "TestFiles_win.h"
#include "UpdateTestSupport_win.h"
#include "launcher/base/FastSha256.h"
#include "launcher/base/Messages.h"
#include "Endpoints.h"
#include "launcher/update/transfer/DownloadQueue_win.h"

namespace {

constexpr DWORD kWaitMs = 30000;

Sha256Digest DigestOf(const std::string& bytes) {
  FastSha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.Finish();
}

class SourcesQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Ready()) << "the test server fixture did not run";
    ASSERT_TRUE(edge.Ready()) << "the caching edge fixture did not run";
  }
  std::string Tag(const char* what) const {
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + what;
  }
  bool BatchDone() {
    return PumpUntil(
        [&] {
          for (const ReceivedMessage& m : window.Of(UM_QUEUE_DONE)) {
            if (m.lParam == 1) return true;
          }
          return false;
        },
        kWaitMs);
  }

  TestServer server;
  CachingEdge edge{CACHING_EDGE_DIR};
  RecorderWindow window;
  ScratchFolder folder{"sources"};
};

// A source that drips (5 KB/s after a first burst) is raced after 5 s from another one, which
// nobody measured yet: the first to finish wins, long before the drip would have. With the
// file's hash the racer asks only for the rest; without one it fetches the file anew.
TEST_F(SourcesQueueTest, ASlowConnectionIsRacedFromAnIdleSourceAndTheFirstToFinishWins) {
  const std::int64_t size = 400000;
  const std::string bytes = PatternBytes(static_cast<std::size_t>(size));
  const Sha256Digest digest = DigestOf(bytes);
  for (bool hashed : {true, false}) {
    const std::string key = Tag(hashed ? "hashed" : "bare");
    const std::string target = folder / (key + ".7z");
    DownloadRequest request = FileRequest(server.Url("/drip/" + std::to_string(size) + "/20000/5000/" + key), target,
                                          size, hashed ? &digest : nullptr);
    // The other source is the caching edge, which passes these on to the same server.
    request.addresses.push_back(edge.Address() + "/drop/" + std::to_string(size) + "/" + std::to_string(size) + "/" +
                                key);
    RecorderWindow w;
    DownloadQueue queue(w.Hwnd());
    ASSERT_EQ(queue.Add(request), 0);
    const ULONGLONG start = ::GetTickCount64();
    queue.Start();
    ASSERT_TRUE(PumpUntil([&] { return w.CountOf(UM_QUEUE_DONE) >= 1; }, kWaitMs)) << key;
    const ULONGLONG took = ::GetTickCount64() - start;
    queue.Stop();
    ASSERT_FALSE(w.Of(UM_QUEUE_DONE).empty());
    EXPECT_EQ(w.Of(UM_QUEUE_DONE).back().lParam, 1) << key;
    std::string got;
    ASSERT_TRUE(ReadWholeFile(target, got)) << key;
    EXPECT_TRUE(got == bytes) << key << ": not the file";
    EXPECT_GE(took, 5000u) << key << ": raced before the connection was slow for 5 s";
    EXPECT_LT(took, 12000u) << key << ": the race did not end it";
    std::vector<std::string> raced =
        server.Requests("/drop/" + std::to_string(size) + "/" + std::to_string(size) + "/" + key);
    ASSERT_EQ(raced.size(), 1u) << key;
    EXPECT_EQ(raced[0].find("Range:") != std::string::npos, hashed) << raced[0];
    // Nothing of the race is left beside the target.
    for (const std::string& left : FilesMatching(folder.Path(), (key + ".7z.*").c_str())) {
      EXPECT_EQ(left.find(".ltrace"), std::string::npos) << left;
    }
  }
}

// The edge passes the cut body on as it came; the part is kept, and the next request asks the
// edge for the rest with a Range, which the edge forwards and answers with 206.
TEST_F(SourcesQueueTest, APackageThroughACachingEdgeResumesAfterACut) {
  const std::int64_t size = 3 << 20;  // cut at 40%: more than enough to go on at once
  const std::string key = Tag("cut");
  const std::string url = edge.Address() + "/resume/" + key + "/cut/" + std::to_string(size) + "/package.7z";
  const std::string bytes = PatternBytes(static_cast<std::size_t>(size));
  const Sha256Digest digest = DigestOf(bytes);
  const std::string target = folder / "package.7z";
  DownloadQueue queue(window.Hwnd());
  ASSERT_EQ(queue.Add(FileRequest(url, target, size, &digest)), 0);
  queue.Start();
  ASSERT_TRUE(BatchDone());
  queue.Stop();
  std::string got;
  ASSERT_TRUE(ReadWholeFile(target, got));
  EXPECT_TRUE(got == bytes) << "the package is not the file";
  std::vector<std::string> asked = server.Requests("/resume/" + key);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].find("Range:"), std::string::npos) << asked[0];
  EXPECT_NE(asked[1].find("Range: bytes=" + std::to_string(size * 4 / 10) + "-"), std::string::npos) << asked[1];
  std::vector<std::string> passed = edge.Requests("/resume/" + key);
  ASSERT_EQ(passed.size(), 2u);
  EXPECT_NE(passed[0].find("/200 "), std::string::npos) << passed[0];
  EXPECT_NE(passed[1].find("/206 "), std::string::npos) << passed[1];
}

// An edge that keeps serving what it cached: the operator replaced a file, the edge still has
// the old bytes. They fail the new hash; the edge is demoted and the file comes from the origin.
TEST_F(SourcesQueueTest, AnEdgeServingAStaleCopyIsDemotedAndTheOriginServes) {
  CachingEdge stale(STALE_EDGE_DIR);
  ASSERT_TRUE(stale.Ready()) << "the stale edge fixture did not run";
  const std::string path = "/packages/" + Tag("replaced") + ".7z";
  const std::string site = OperatorSitePath("downloads" + path);
  std::string old(300000, 'o'), now(300000, 'n');
  ASSERT_TRUE(WriteWholeFile(site, old));
  const Sha256Digest oldDigest = DigestOf(old), newDigest = DigestOf(now);
  {
    // The edge takes the old file into its cache.
    RecorderWindow first;
    DownloadQueue queue(first.Hwnd());
    ASSERT_EQ(queue.Add(FileRequest(stale.Address() + path, folder / "first.7z", 300000, &oldDigest)), 0);
    queue.Start();
    ASSERT_TRUE(PumpUntil([&] { return first.CountOf(UM_QUEUE_DONE) >= 1; }, kWaitMs));
  }
  ASSERT_TRUE(WriteWholeFile(site, now));
  AccessLogTail origin("bytes.log");
  DownloadRequest request = FileRequest(stale.Address() + path, folder / "replaced.7z", 300000, &newDigest);
  request.addresses.push_back(std::string(LOGINTARN_DOWNLOADS) + path);
  DownloadQueue queue(window.Hwnd());
  DebugOutputCapture traces;
  ASSERT_EQ(queue.Add(request), 0);
  queue.Start();
  ASSERT_TRUE(BatchDone());
  queue.Stop();
  EXPECT_TRUE(SameBytes(folder / "replaced.7z", site));
  // The edge answered from its cache, and its answer was not taken.
  std::vector<std::string> edge = stale.Requests(path);
  ASSERT_EQ(edge.size(), 2u);
  EXPECT_NE(edge[1].find("_HIT/200"), std::string::npos) << edge[1];
  EXPECT_EQ(Served(origin, path).size(), 1u);
  bool demoted = false;
  for (const std::string& text : traces.Texts()) demoted = demoted || text.find("demoted") != std::string::npos;
  EXPECT_TRUE(demoted) << "no trace of the edge's demotion";
  ::DeleteFileA(site.c_str());
}

}  // namespace
