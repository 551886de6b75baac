#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "DownloadRecorder_win.h"
#include "TestFiles_win.h"
#include "launcher/base/Messages.h"
#include "launcher/base/Sha256_win.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/update/flow/UpdateDownloads_win.h"
#include "launcher/update/list/PackageSources.h"
#include "launcher/update/list/ClientUpdatePlan.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/transfer/DownloadEnd_win.h"
#include "launcher/update/transfer/DownloadQueue_win.h"
#include "support/TagTable.h"

namespace {

constexpr DWORD kWaitMs = 15000;
// Items that declare no size still need a byte budget: this one is larger than anything the
// test server sends unasked.
constexpr std::int64_t kAnyLength = 64 << 20;

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Ready()) << "the test server fixture did not run"; }

  // A unique tag per request so the server's log tells this test's requests apart.
  std::string Tag(const char* what) {
    static int serial = 0;
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + what + "-" +
           std::to_string(++serial);
  }

  bool WaitFor(UINT msg, std::size_t count = 1, DWORD timeoutMs = kWaitMs) {
    return PumpUntil([&] { return window.CountOf(msg) >= count; }, timeoutMs);
  }

  TestServer server;
  RecorderWindow window;
  ScratchFolder folder{"download"};
};

Sha256Digest PatternDigest(std::size_t count) {
  std::string bytes = PatternBytes(count);
  Sha256 hash;
  Sha256Digest digest{};
  hash.Update(bytes.data(), bytes.size());
  hash.Finish(digest);
  return digest;
}

// The value of one header line of a logged request; empty when absent.
std::string HeaderOf(const std::string& request, const std::string& name) {
  std::size_t at = request.find("\n" + name + ": ");
  if (at == std::string::npos) return std::string();
  at += name.size() + 3;
  return request.substr(at, request.find('\n', at) - at);
}

TEST(DownloadEnds, SystemErrorsInTheirTerms) {
  struct Case {
    DWORD error;
    bool lineFailed;
    bool insecure;
    DownloadEnd fileEnd;  // of a file that could not be made or written
  } cases[] = {
      {ERROR_INTERNET_CANNOT_CONNECT, true, false, DownloadEnd::NotWritten},
      {ERROR_INTERNET_NAME_NOT_RESOLVED, true, false, DownloadEnd::NotWritten},
      {ERROR_INTERNET_TIMEOUT, true, false, DownloadEnd::NotWritten},
      {ERROR_INTERNET_CONNECTION_ABORTED, true, false, DownloadEnd::NotWritten},
      {ERROR_INTERNET_CONNECTION_RESET, true, false, DownloadEnd::NotWritten},
      {ERROR_HTTP_INVALID_SERVER_RESPONSE, true, false, DownloadEnd::NotWritten},
      // A secure download that could not be trusted: never taken for a line that dropped.
      {ERROR_INTERNET_INVALID_CA, false, true, DownloadEnd::NotWritten},
      {ERROR_INTERNET_SEC_CERT_REV_FAILED, false, true, DownloadEnd::NotWritten},
      {ERROR_INTERNET_SEC_CERT_CN_INVALID, false, true, DownloadEnd::NotWritten},
      {ERROR_INTERNET_SEC_CERT_DATE_INVALID, false, true, DownloadEnd::NotWritten},
      {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, false, true, DownloadEnd::NotWritten},
      {ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR, false, true, DownloadEnd::NotWritten},
      {ERROR_DISK_FULL, false, false, DownloadEnd::DiskFull},
      {ERROR_HANDLE_DISK_FULL, false, false, DownloadEnd::DiskFull},
      {ERROR_ACCESS_DENIED, false, false, DownloadEnd::NotWritten},
      {0, false, false, DownloadEnd::NotWritten},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLineError(c.error), c.lineFailed) << c.error;
    EXPECT_EQ(IsSecurityError(c.error), c.insecure) << c.error;
    EXPECT_EQ(EndOfFileError(c.error, DownloadEnd::NotWritten), c.fileEnd) << c.error;
  }
}

// A root of the list's chain is asked for once: the server's 404 is where the chain ends,
// not a failure to retry, and it ends neither the batch nor the list beside it.
TEST_F(DownloadTest, ARootFileIsTriedOnceAndItsAbsenceEndsOnlyItself) {
  std::string tag = Tag("root");
  DownloadQueue queue(window.Hwnd());
  DownloadRequest root = FileRequest(server.Url("/static/no-root-" + tag), folder / "root", 0, nullptr, 65536);
  root.tryOnce = true;
  root.callerId = -3;
  ASSERT_EQ(queue.Add(root), 0);
  ASSERT_EQ(queue.Add(FileRequest(server.Url("/body/3000/" + tag), folder / "list", 0, nullptr, 65536)), 1);
  queue.Start();
  ASSERT_TRUE(WaitFor(UM_QUEUE_DONE));
  PumpFor(2500);
  auto done = window.Of(UM_ITEM_DONE);
  ASSERT_EQ(done.size(), 2u);
  for (const ReceivedMessage& message : done) {
    if (message.item.request.tryOnce) {
      EXPECT_EQ(message.item.state, DownloadState::Failed);
      EXPECT_EQ(message.item.end, DownloadEnd::NotOnServer);
    } else {
      EXPECT_EQ(message.item.state, DownloadState::Done);
    }
  }
  EXPECT_EQ(server.Requests("no-root-" + tag).size(), 1u);
  EXPECT_EQ(queue.State(), BatchState::SomeFailed);
  EXPECT_EQ(queue.NextRetryInMs(), -1);
}

TEST_F(DownloadTest, FetchesBodyAndReportsProgress) {
  const std::size_t size = 2000000;
  std::string tag = Tag("body");
  std::string target = folder / "body.bin";
  DownloadQueue queue(window.Hwnd());
  bool handingOver = false, strangerHandedOver = true;
  BatchState during = BatchState::Idle;
  window.onItemDone = [&](DownloadItem& item) {
    handingOver = queue.IsHandingOver(&item);
    DownloadItem stranger = item;
    strangerHandedOver = queue.IsHandingOver(&stranger) || queue.IsHandingOver(nullptr);
    during = queue.State();
  };
  DownloadRequest request = FileRequest(server.Url("/body/2000000/" + tag + "?secret=1&b=2"), target, 2000000);
  request.callerId = 42;
  ASSERT_EQ(queue.Add(request), 0);
  EXPECT_EQ(queue.State(), BatchState::Idle);
  queue.Start();
  ASSERT_TRUE(WaitFor(UM_QUEUE_DONE));

  auto done = window.Of(UM_ITEM_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].item.state, DownloadState::Done);
  EXPECT_EQ(DownloadResultCode(done[0].item.end), kDownloadOk);
  EXPECT_EQ(done[0].item.size, static_cast<std::int64_t>(size));
  EXPECT_EQ(done[0].item.received, static_cast<std::int64_t>(size));
  // The request comes back as it was asked, the caller's id with it.
  EXPECT_EQ(done[0].item.request.callerId, 42);
  EXPECT_EQ(done[0].item.request.target, target);
  EXPECT_EQ(window.Of(UM_QUEUE_DONE)[0].lParam, 1);
  // Only the item being handed over passes, and only during its message.
  EXPECT_TRUE(handingOver);
  EXPECT_FALSE(strangerHandedOver);
  EXPECT_EQ(during, BatchState::AllDone);
  EXPECT_EQ(queue.State(), BatchState::AllDone);

  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(target, bytes));
  EXPECT_EQ(bytes, PatternBytes(size));
  EXPECT_FALSE(PathExists(target + kDownloadPartSuffix));
  // No second copy in the system's URL cache, under the URL as sent or as given.
  for (const std::string& url :
       {server.Url("/body/2000000/" + tag), server.Url("/body/2000000/" + tag + "?secret=1&b=2")}) {
    DWORD entrySize = 0;
    EXPECT_FALSE(::GetUrlCacheEntryInfoA(url.c_str(), nullptr, &entrySize)) << url;
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << url;
  }

  // Progress pairs only when the percent moved, so at most one per percent; the last pair
  // always goes out.
  auto items = window.Of(UM_ITEM_PROGRESS);
  auto totals = window.Of(UM_TOTAL_PROGRESS);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.size(), totals.size());
  EXPECT_LE(items.size(), 102u);
  EXPECT_EQ(items.back().wParam, 0u);
  EXPECT_EQ(items.back().lParam, 100);
  for (std::size_t i = 1; i + 1 < items.size(); ++i) EXPECT_GT(items[i].lParam, items[i - 1].lParam);
  EXPECT_EQ(totals.back().wParam, size);
  EXPECT_EQ(totals.back().lParam, 2000000);

  // What went over the wire: the path without its query, the fixed agent, nothing else.
  auto requests = server.Requests(tag);
  ASSERT_EQ(requests.size(), 1u);
  const std::string& r = requests[0];
  EXPECT_EQ(r.substr(0, r.find('\n')), "REQUEST GET /body/2000000/" + tag + " HTTP/1.1");
  EXPECT_NE(r.find("User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)\n"), std::string::npos) << r;
  EXPECT_NE(r.find("Accept: */*"), std::string::npos) << r;
  EXPECT_EQ(r.find("Range:"), std::string::npos) << r;
  EXPECT_EQ(r.find("secret"), std::string::npos) << r;
  queue.Stop();
  EXPECT_EQ(queue.State(), BatchState::Idle);
}

TEST_F(DownloadTest, TargetIsReplacedOnlyByAWholeFile) {
  const std::string old = "the last good file";
  Sha256Digest right = PatternDigest(5000);
  Sha256Digest wrong = right;
  wrong[0] ^= 1;
  struct Case {
    const char* name;
    std::string path;
    std::int64_t declared;
    const Sha256Digest* digest;
    DownloadEnd end;
    std::int32_t code;
    std::int32_t status;
  } cases[] = {
      {"whole", "/body/5000/", 5000, &right, DownloadEnd::Done, kDownloadOk, 200},
      {"not_found", "/missing/", 0, nullptr, DownloadEnd::NotOnServer, kDownloadFailed, 404},
      {"short", "/short/5000/2000/", 0, nullptr, DownloadEnd::NotTheFile, kDownloadShortBody, 200},
      {"other_size", "/body/5000/", 4999, nullptr, DownloadEnd::NotTheFile, kDownloadShortBody, 200},
      {"other_digest", "/body/5000/", 5000, &wrong, DownloadEnd::NotTheFile, kDownloadShortBody, 200},
  };
  for (const Case& c : cases) {
    RecorderWindow w;
    std::string target = folder / (std::string("replace-") + c.name);
    ASSERT_TRUE(WriteWholeFile(target, old));
    DownloadQueue queue(w.Hwnd());
    queue.Add(FileRequest(server.Url(c.path + Tag(c.name)), target, c.declared, c.digest, kAnyLength));
    queue.Start();
    ASSERT_TRUE(PumpUntil([&] { return w.CountOf(UM_ITEM_DONE) >= 1; }, kWaitMs)) << c.name;
    queue.Stop();
    DownloadItem item = w.Of(UM_ITEM_DONE)[0].item;
    EXPECT_EQ(item.end, c.end) << c.name;
    EXPECT_EQ(DownloadResultCode(item.end), c.code) << c.name;
    EXPECT_EQ(item.lastHttpStatus, c.status) << c.name;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(target, bytes)) << c.name;
    if (c.code == kDownloadOk) {
      EXPECT_EQ(bytes, PatternBytes(5000)) << c.name;
      EXPECT_EQ(item.firstFailureTick, 0u) << c.name;
    } else {
      EXPECT_EQ(bytes, old) << c.name;
      EXPECT_NE(item.firstFailureTick, 0u) << c.name;
    }
    // Nothing to resume from (no answer named its file): no part file is left behind.
    EXPECT_FALSE(PathExists(target + kDownloadPartSuffix)) << c.name;
  }
}

// A size the caller only hints at binds nothing: the file is what its server announces, and
// the progress counts it so from the answer on.
TEST_F(DownloadTest, AHintedSizeBindsNothing) {
  struct Case {
    const char* name;
    std::int64_t hint;
  } cases[] = {{"half", 2500}, {"one_and_a_half", 7500}, {"none", 0}};
  for (const Case& c : cases) {
    RecorderWindow w;
    std::string target = folder / (std::string("hinted-") + c.name);
    DownloadRequest request = FileRequest(server.Url("/body/5000/" + Tag(c.name)), target, 0);
    request.sizeHint = c.hint;
    DownloadQueue queue(w.Hwnd());
    ASSERT_EQ(queue.Add(request), 0);
    queue.Start();
    EXPECT_EQ(queue.BatchTotal(), c.hint) << c.name;
    ASSERT_TRUE(PumpUntil([&] { return w.CountOf(UM_QUEUE_DONE) >= 1; }, kWaitMs)) << c.name;
    EXPECT_EQ(queue.BatchTotal(), 5000) << c.name;
    queue.Stop();
    DownloadItem item = w.Of(UM_ITEM_DONE)[0].item;
    EXPECT_EQ(item.end, DownloadEnd::Done) << c.name;
    EXPECT_EQ(item.size, 5000) << c.name;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(target, bytes)) << c.name;
    EXPECT_EQ(bytes, PatternBytes(5000)) << c.name;
    std::vector<ReceivedMessage> totals = w.Of(UM_TOTAL_PROGRESS);
    ASSERT_FALSE(totals.empty()) << c.name;
    EXPECT_EQ(totals.back().wParam, 5000u) << c.name;
    EXPECT_EQ(totals.back().lParam, 5000) << c.name;
    EXPECT_EQ(w.Of(UM_ITEM_PROGRESS).back().lParam, 100) << c.name;
  }
}

TEST_F(DownloadTest, RefusedAnswersFailWithoutFile) {
  struct Case {
    const char* name;
    std::string path;
    DownloadEnd end;
  } cases[] = {
      {"not_found", "/missing/", DownloadEnd::NotOnServer},
      {"no_length", "/nolength/5000/", DownloadEnd::UnusableAnswer},
      {"zero_length", "/zerolength/", DownloadEnd::UnusableAnswer},
  };
  DebugOutputCapture traces;
  for (const Case& c : cases) {
    RecorderWindow w;
    std::string tag = Tag(c.name);
    std::string target = folder / (std::string(c.name) + ".bin");
    DownloadQueue queue(w.Hwnd());
    ASSERT_EQ(queue.Add(FileRequest(server.Url(c.path + tag), target, 0, nullptr, kAnyLength)), 0);
    queue.Start();
    ASSERT_TRUE(PumpUntil([&] { return w.CountOf(UM_QUEUE_DONE) >= 1; }, kWaitMs)) << c.name;
    queue.Stop();
    auto done = w.Of(UM_ITEM_DONE);
    ASSERT_EQ(done.size(), 1u) << c.name;
    EXPECT_EQ(done[0].item.state, DownloadState::Failed) << c.name;
    EXPECT_EQ(done[0].item.end, c.end) << c.name;
    EXPECT_EQ(DownloadResultCode(done[0].item.end), kDownloadFailed) << c.name;
    EXPECT_EQ(w.Of(UM_QUEUE_DONE)[0].lParam, 0) << c.name;
    EXPECT_EQ(w.CountOf(UM_ITEM_PROGRESS), 0u) << c.name;
    EXPECT_FALSE(PathExists(target)) << c.name;
    EXPECT_EQ(server.Requests(tag).size(), 1u) << c.name;
  }
  // One trace per failed attempt; nothing was read, so every count is 0.
  int failures = 0;
  for (const std::string& t : traces.Texts()) {
    if (t.rfind("ErrorCode=", 0) != 0) continue;
    EXPECT_EQ(t, "ErrorCode=-1, FileSize=0, RealFileSize=0, DownloadedSize=0");
    ++failures;
  }
  EXPECT_EQ(failures, 3);
}

TEST_F(DownloadTest, UnusableUrlsFailInsteadOfHanging) {
  // The URL splitter's output never reaches the network: such items end Failed with -1.
  const char* urls[] = {"", "not a url", "http://", "http:///nohost"};
  for (const char* url : urls) {
    RecorderWindow w;
    DownloadQueue queue(w.Hwnd());
    ASSERT_EQ(queue.Add(FileRequest(url, folder / "never.bin", 0, nullptr, kAnyLength)), 0);
    queue.Start();
    ASSERT_TRUE(PumpUntil([&] { return w.CountOf(UM_QUEUE_DONE) >= 1; }, kWaitMs)) << url;
    queue.Stop();
    auto done = w.Of(UM_ITEM_DONE);
    ASSERT_EQ(done.size(), 1u) << url;
    EXPECT_EQ(done[0].item.state, DownloadState::Failed) << url;
    EXPECT_EQ(DownloadResultCode(done[0].item.end), kDownloadFailed) << url;
    EXPECT_FALSE(PathExists(folder / "never.bin")) << url;
  }
}

TEST_F(DownloadTest, ShortBodyIsFetchedAgainWithBackOff) {
  DebugOutputCapture traces;
  std::string tag = Tag("short");
  std::string target = folder / "short.bin";
  DownloadQueue queue(window.Hwnd());
  queue.Add(FileRequest(server.Url("/short/100000/30000/" + tag), target, 0, nullptr, kAnyLength));
  queue.Start();
  ASSERT_TRUE(WaitFor(UM_ITEM_DONE));
  auto first = window.Of(UM_ITEM_DONE)[0];
  EXPECT_EQ(first.item.state, DownloadState::Failed);
  EXPECT_EQ(DownloadResultCode(first.item.end), kDownloadShortBody);
  // No answer said which file it was: nothing of it can be resumed, so nothing is kept.
  EXPECT_EQ(first.item.received, 0);
  EXPECT_EQ(queue.State(), BatchState::SomeFailed);
  EXPECT_FALSE(PathExists(target));
  auto texts = traces.Texts();
  EXPECT_NE(
      std::find(texts.begin(), texts.end(), "ErrorCode=-3, FileSize=100000, RealFileSize=30000, DownloadedSize=30000"),
      texts.end());

  // Fetched again after a pause; without a validator from byte 0.
  ASSERT_TRUE(WaitFor(UM_ITEM_DONE, 2));
  auto second = window.Of(UM_ITEM_DONE)[1];
  EXPECT_EQ(DownloadResultCode(second.item.end), kDownloadShortBody);
  EXPECT_GE(second.tick - first.tick, 900u);
  EXPECT_EQ(second.item.failures, 2);
  EXPECT_EQ(second.item.firstFailureTick, first.item.firstFailureTick);
  queue.Stop();
  auto requests = server.Requests(tag);
  ASSERT_GE(requests.size(), 2u);
  for (const std::string& r : requests) EXPECT_EQ(r.find("Range:"), std::string::npos) << r;
}

TEST_F(DownloadTest, OtherSchemesSpeakHttpToTheirPort) {
  std::string tag = Tag("ftp");
  DownloadQueue queue(window.Hwnd());
  queue.Add(FileRequest("ftp://127.0.0.1:" + std::to_string(server.Port()) + "/body/10/" + tag, folder / "ftp.bin", 0,
                        nullptr, kAnyLength));
  std::string tag21 = Tag("ftp21");
  RootFixture port21 = server.ListenOnPort21(true);
  if (port21.state == RootFixtureState::Ready) {
    queue.Add(FileRequest("ftp://127.0.0.1/body/10/" + tag21, folder / "ftp21.bin", 0, nullptr, kAnyLength));
  }
  queue.Start();
  ASSERT_TRUE(WaitFor(UM_QUEUE_DONE));
  EXPECT_EQ(window.Of(UM_QUEUE_DONE)[0].lParam, 1);
  auto requests = server.Requests(tag);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].substr(0, requests[0].find('\n')), "REQUEST GET /body/10/" + tag + " HTTP/1.1");
  server.ListenOnPort21(false);
  REQUIRE_ROOT_FIXTURE(port21);
  auto requests21 = server.Requests(tag21);
  ASSERT_EQ(requests21.size(), 1u);
  EXPECT_NE(requests21[0].find("Host: 127.0.0.1:21\n"), std::string::npos) << requests21[0];
}

TEST_F(DownloadTest, WorkersFollowTheBatchSize) {
  struct Case {
    int items;
    int workers;
  } cases[] = {{0, 0}, {1, 1}, {6, 4}};
  for (const Case& c : cases) {
    RecorderWindow w;
    DownloadQueue queue(w.Hwnd());
    std::string tag = Tag("batch");
    for (int i = 0; i < c.items; ++i) {
      // A file of its own per case: what an earlier case kept would be found again.
      std::string name = tag + "-b" + std::to_string(i);
      ASSERT_EQ(queue.Add(FileRequest(server.Url("/body/3000/" + name), folder / name, 3000, nullptr, kAnyLength)), i);
    }
    queue.Start();
    EXPECT_TRUE(queue.IsRunning());
    EXPECT_EQ(queue.WorkerCount(), c.workers) << c.items;
    EXPECT_EQ(queue.BatchTotal(), 3000 * c.items);
    if (c.items == 0) continue;
    ASSERT_TRUE(PumpUntil([&] { return w.CountOf(UM_QUEUE_DONE) >= 1; }, kWaitMs)) << c.items;
    EXPECT_EQ(w.Of(UM_QUEUE_DONE).back().lParam, 1);
    EXPECT_EQ(w.CountOf(UM_ITEM_DONE), static_cast<std::size_t>(c.items));
    EXPECT_EQ(server.Requests(tag).size(), static_cast<std::size_t>(c.items));
    queue.Stop();
    EXPECT_FALSE(queue.IsRunning());
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.BatchReceived(), 0);
  }
}

TEST_F(DownloadTest, AddLimits) {
  DownloadQueue queue(window.Hwnd());
  const std::string url = "http://127.0.0.1:1/x";
  const std::string path = folder / "x";
  // Texts of any length are taken whole: a shortened URL or path would name another file.
  EXPECT_EQ(queue.Add(FileRequest(std::string(2000, 'u'), std::string(400, 'p'), 10)), 0);
  // Without a size or a limit: taken, since every body is held to the length its server
  // announces and to the room on the drive.
  EXPECT_EQ(queue.Add(FileRequest(url, path, 0)), 1);
  // No address and no target: taken (its attempts fail, see UnusableUrlsFailInsteadOfHanging).
  DownloadRequest nowhere;
  nowhere.declaredSize = -5;
  nowhere.sizeHint = -7;
  EXPECT_EQ(queue.Add(nowhere), 2);
  // A hint counts for the progress as a size does.
  DownloadRequest hinted = FileRequest(url, path, 0);
  hinted.sizeHint = 25;
  EXPECT_EQ(queue.Add(hinted), 3);
  for (int i = 4; i < DownloadQueue::kMaxItems; ++i) ASSERT_EQ(queue.Add(FileRequest(url, path, 10)), i);
  EXPECT_EQ(queue.Add(FileRequest(url, path, 10)), -1);
  EXPECT_EQ(queue.Count(), DownloadQueue::kMaxItems);
  // Sizes and hints of 0 or less count as 0.
  queue.Start();
  EXPECT_EQ(queue.BatchTotal(), 10 * (DownloadQueue::kMaxItems - 3) + 25);
  EXPECT_EQ(queue.Add(FileRequest(url, path, 10)), 0);
  EXPECT_EQ(queue.Count(), DownloadQueue::kMaxItems);
  queue.Stop();
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_EQ(queue.Add(FileRequest(url, path, 10)), 0);
}

TEST_F(DownloadTest, RetriedItemReportsBatchEndEachTime) {
  std::string good = Tag("good");
  std::string flaky = Tag("flaky");
  DownloadQueue queue(window.Hwnd());
  queue.Add(FileRequest(server.Url("/body/1000/" + good), folder / "good", 1000, nullptr, kAnyLength));
  queue.Add(FileRequest(server.Url("/flaky/" + flaky + "/2/100000/x"), folder / "flaky", 100000, nullptr, kAnyLength));
  queue.Start();
  ASSERT_TRUE(PumpUntil(
      [&] {
        auto ends = window.Of(UM_QUEUE_DONE);
        return !ends.empty() && ends.back().lParam == 1;
      },
      kWaitMs));
  queue.Stop();

  auto ends = window.Of(UM_QUEUE_DONE);
  ASSERT_GE(ends.size(), 3u);
  for (std::size_t i = 0; i + 1 < ends.size(); ++i) EXPECT_EQ(ends[i].lParam, 0) << i;
  EXPECT_EQ(server.Requests(flaky).size(), 3u);

  // Attempts at the failing item are spaced out rather than hammering the server.
  std::vector<ReceivedMessage> flakyDone;
  for (const ReceivedMessage& m : window.Of(UM_ITEM_DONE)) {
    if (m.item.index == 1) flakyDone.push_back(m);
  }
  ASSERT_EQ(flakyDone.size(), 3u);
  EXPECT_EQ(DownloadResultCode(flakyDone[0].item.end), kDownloadShortBody);
  EXPECT_EQ(flakyDone[2].item.state, DownloadState::Done);
  EXPECT_GE(flakyDone[1].tick - flakyDone[0].tick, 900u);
  EXPECT_GE(flakyDone[2].tick - flakyDone[1].tick, 1800u);

  // The lower bar counts what is kept: attempts that began the file again lost what they had,
  // so the batch never passes its total.
  auto totals = window.Of(UM_TOTAL_PROGRESS);
  ASSERT_FALSE(totals.empty());
  for (const ReceivedMessage& m : totals) EXPECT_LE(m.wParam, 101000u);
  EXPECT_EQ(totals.back().wParam, 101000u);
  EXPECT_EQ(totals.back().lParam, 101000);
}

// The caller ends a batch where it stands from an item's end (as the flow does for a failed
// list): the batch ends complete and nothing of it is fetched again.
TEST_F(DownloadTest, BatchEndedFromAnItemsEndIsNotFetchedAgain) {
  std::string tag = Tag("list");
  DownloadQueue queue(window.Hwnd());
  window.onItemDone = [&](DownloadItem& item) {
    if (item.state != DownloadState::Done) queue.EndBatch();
  };
  queue.Add(FileRequest(server.Url("/missing/" + tag), folder / "list.ini", 0, nullptr, kAnyLength, false));
  queue.Start();
  ASSERT_TRUE(WaitFor(UM_QUEUE_DONE));
  EXPECT_EQ(window.Of(UM_ITEM_DONE)[0].item.state, DownloadState::Failed);
  EXPECT_EQ(window.Of(UM_QUEUE_DONE)[0].lParam, 1);
  EXPECT_EQ(queue.Count(), 0);
  PumpFor(1500);  // longer than the first retry pause: nothing is fetched again
  EXPECT_EQ(server.Requests(tag).size(), 1u);
  EXPECT_EQ(window.CountOf(UM_ITEM_DONE), 1u);
  queue.Stop();
}

TEST_F(DownloadTest, LengthsBeyondTwoGigabytesDoNotWrap) {
  // From the list's text through its reader and the plan into the queue: a server that
  // announces the listed 3,000,000,000 bytes and drops the link after 200 KB, which are kept.
  const std::int64_t declared = 3000000000LL;
  std::string tag = Tag("huge");
  UpdateListText list("[Stage0_All]\r\n0=1.0|" + server.Url("/drop/200000/3000000000/" + tag + "/huge.7z") +
                      "|3000000000\r\n");
  ClientUpdatePlan plan = ReadClientUpdatePlan(list, TagTable(), "All", false, {}).plan;
  ASSERT_EQ(plan.packages.size(), 1u);
  DownloadQueue queue(window.Hwnd());
  std::string downloads;
  ASSERT_TRUE(DownloadFolderOf(folder.Path(), downloads));
  ASSERT_EQ(queue.Add(ClientPackageRequest(plan.packages[0], downloads, PackageSources())), 0);
  queue.Start();
  EXPECT_EQ(queue.BatchTotal(), declared);
  ASSERT_TRUE(WaitFor(UM_ITEM_DONE));
  queue.Stop();
  auto done = window.Of(UM_ITEM_DONE)[0];
  EXPECT_EQ(done.item.size, declared);
  // Without the list's hash the size is a hint: it counts, and binds nothing.
  EXPECT_EQ(done.item.request.sizeHint, declared);
  EXPECT_EQ(done.item.request.declaredSize, 0);
  // The body was taken for download, not refused at its answer: it ended short.
  EXPECT_EQ(done.item.received, 200000);
  EXPECT_EQ(DownloadResultCode(done.item.end), kDownloadShortBody);
  // Both counts travel scaled into 31 bits and keep their ratio.
  auto totals = window.Of(UM_TOTAL_PROGRESS);
  ASSERT_FALSE(totals.empty());
  const ReceivedMessage& last = totals.back();
  EXPECT_GT(last.lParam, 0);
  EXPECT_LE(last.lParam, 0x7FFFFFFF);
  double ratio = static_cast<double>(last.wParam) / static_cast<double>(last.lParam);
  EXPECT_NEAR(ratio, 200000.0 / 3000000000.0, 1e-6);
  for (const ReceivedMessage& m : window.Of(UM_ITEM_PROGRESS)) EXPECT_EQ(m.lParam, 0);
}

// The trace of a failed attempt: the size its file had on disk when it ended
// ("RealFileSize") and the body bytes that arrived ("DownloadedSize"); -1 when absent.
void TracedSizes(const std::vector<std::string>& texts, long long& onDisk, long long& arrived) {
  onDisk = arrived = -1;
  for (const std::string& t : texts) {
    if (t.rfind("ErrorCode=", 0) != 0) continue;
    std::size_t disk = t.find("RealFileSize=");
    std::size_t got = t.find("DownloadedSize=");
    if (disk == std::string::npos || got == std::string::npos) continue;
    onDisk = std::atoll(t.c_str() + disk + 13);
    arrived = std::atoll(t.c_str() + got + 15);
  }
}

TEST_F(DownloadTest, NothingIsWrittenPastTheByteBudget) {
  // A server, or anyone on the path, that announces a terabyte or streams a chunked body
  // without end: the list's and the signature's limits, a package's declared size, and for a
  // file of no known size, its announced length and the room on the drive.
  struct Case {
    const char* name;
    std::string path;
    std::int64_t declared;
    std::int64_t limit;
    std::int64_t budget;    // the most the file may hold
    bool announcedTooMuch;  // refused on its Content-Length, before a byte is written
    DownloadEnd end;
  } cases[] = {
      {"list", "/endless/1000000000000/", 0, kMaxListBytes, kMaxListBytes, true, DownloadEnd::NotTheFile},
      {"signature", "/endless/1000000000000/", 0, kMaxSignatureBytes, kMaxSignatureBytes, true,
       DownloadEnd::NotTheFile},
      {"unsized_terabyte", "/endless/1000000000000/", 0, 0, 0, true, DownloadEnd::DiskFull},
      {"package_chunked", "/chunked/300000/", 300000, 0, 300000, false, DownloadEnd::NotTheFile},
      {"unsized_chunked", "/chunked/300000/", 0, 0, 300000, false, DownloadEnd::NotTheFile},
      {"list_chunked", "/chunked/1000/", 0, 2 << 20, 1000, false, DownloadEnd::NotTheFile},
  };
  for (const Case& c : cases) {
    RecorderWindow w;
    DebugOutputCapture traces;
    const std::int64_t budget = c.budget;
    std::string tag = Tag(c.name);
    std::string target = folder / (std::string("budget-") + c.name);
    std::string part = target + kDownloadPartSuffix;
    DownloadQueue queue(w.Hwnd());
    ASSERT_EQ(queue.Add(FileRequest(server.Url(c.path + tag), target, c.declared, nullptr, c.limit)), 0);
    queue.Start();
    long long largest = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
          for (const std::string& path : {target, part}) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) continue;
            largest = std::max(largest, (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
          }
          return w.CountOf(UM_ITEM_DONE) >= 1;
        },
        kWaitMs))
        << c.name;
    queue.Stop();
    DownloadItem item = w.Of(UM_ITEM_DONE)[0].item;
    EXPECT_EQ(item.state, DownloadState::Failed) << c.name;
    EXPECT_EQ(item.end, c.end) << c.name;
    EXPECT_EQ(item.lastHttpStatus, 200) << c.name;
    EXPECT_LE(item.received, budget) << c.name;
    EXPECT_LE(largest, budget) << c.name;
    long long onDisk = 0, arrived = 0;
    TracedSizes(traces.Texts(), onDisk, arrived);
    EXPECT_GE(onDisk, 0) << c.name;
    EXPECT_LE(onDisk, budget) << c.name;
    if (c.announcedTooMuch) {
      EXPECT_EQ(largest, 0) << c.name;
      EXPECT_EQ(arrived, 0) << c.name;
    } else {
      // The body went on past the budget: the bytes arrived, none of them was written.
      EXPECT_GT(arrived, budget) << c.name;
    }
    // A body that is not the file leaves nothing to resume from.
    EXPECT_FALSE(PathExists(target)) << c.name;
    EXPECT_FALSE(PathExists(part)) << c.name;
  }
}

// A list answered without end, as fast as the launcher reads it, chunked or announcing a
// terabyte: once refused, its connection is dropped rather than read on (Wine's WinInet reads
// what is left of a body when its request is closed, to keep the connection). When the
// connection ends, the server has sent at most the list's budget and a mebibyte more.
TEST_F(DownloadTest, AnEndlessListCostsTheServerNoMoreThanItsBudget) {
  for (const char* path : {"/chunked/1000/", "/endless/1000000000000/"}) {
    const std::string tag = Tag(path[1] == 'c' ? "chunked" : "announced");
    RecorderWindow w;
    DownloadQueue queue(w.Hwnd());
    ASSERT_EQ(queue.Add(FileRequest(server.Url(path + tag), folder / tag, 0, nullptr, kMaxListBytes, false)), 0);
    queue.Start();
    ASSERT_TRUE(PumpUntil([&] { return w.CountOf(UM_ITEM_DONE) >= 1; }, 60000)) << path;
    queue.Stop();
    EXPECT_EQ(w.Of(UM_ITEM_DONE)[0].item.state, DownloadState::Failed) << path;
    // The server notes what it sent once the connection has ended.
    std::int64_t sent = 0;
    EXPECT_TRUE(PumpUntil(
        [&] {
          sent = server.BytesSent(tag);
          return sent > 0;
        },
        30000))
        << path << ": the connection did not end";
    std::cout << "FIGURE endless list " << path << ": the server sent " << sent << " bytes, budget " << kMaxListBytes
              << "\n";
    EXPECT_LE(sent, static_cast<std::int64_t>(kMaxListBytes) + (1 << 20)) << path;
  }
}

TEST_F(DownloadTest, StopDuringSlowReadReturnsPromptly) {
  std::string tag = Tag("slow");
  DownloadQueue queue(window.Hwnd());
  queue.Add(FileRequest(server.Url("/slow/200000/20000/" + tag), folder / "slow.bin", 0, nullptr, kAnyLength));
  queue.Start();
  ASSERT_TRUE(WaitFor(UM_ITEM_PROGRESS));
  ULONGLONG before = ::GetTickCount64();
  queue.Stop();
  ULONGLONG took = ::GetTickCount64() - before;
  // Far below the server's 20 s pause.
  EXPECT_LT(took, 5000u);
  // The blocked read runs on a thread of its own: the worker itself ends at once.
  EXPECT_EQ(queue.AbandonedWorkers(), 0);
  EXPECT_FALSE(queue.IsRunning());
  EXPECT_EQ(queue.Count(), 0);

  // Whatever ended the worker left nothing behind that blocks the next batch.
  std::string next = Tag("after");
  ASSERT_EQ(queue.Add(FileRequest(server.Url("/body/70000/" + next), folder / "after.bin", 0, nullptr, kAnyLength)), 0);
  queue.Start();
  ASSERT_TRUE(WaitFor(UM_QUEUE_DONE));
  EXPECT_EQ(window.Of(UM_QUEUE_DONE).back().lParam, 1);
  queue.Stop();
}

TEST_F(DownloadTest, StopLetsAWorkerBlockedInItemDoneFinish) {
  DownloadQueue queue(window.Hwnd());
  std::vector<bool> stoppingSeen;
  window.onItemDone = [&](DownloadItem&) { stoppingSeen.push_back(queue.IsStopping()); };
  queue.Add(FileRequest(server.Url("/body/10/" + Tag("blocked")), folder / "blocked.bin", 0, nullptr, kAnyLength));
  queue.Start();
  // Not pumping: the worker finishes and waits in its synchronous item-finished message.
  ::Sleep(1000);
  queue.Stop();
  EXPECT_EQ(queue.AbandonedWorkers(), 0);
  // The message was handled during Stop, marked as belonging to a stopping queue.
  ASSERT_EQ(stoppingSeen.size(), 1u);
  EXPECT_TRUE(stoppingSeen[0]);
}

TEST_F(DownloadTest, StopFromTheItemDoneHandler) {
  DownloadQueue queue(window.Hwnd());
  window.onItemDone = [&](DownloadItem&) { queue.Stop(); };
  queue.Add(FileRequest(server.Url("/body/10/" + Tag("inner")), folder / "inner.bin", 0, nullptr, kAnyLength));
  queue.Start();
  ASSERT_TRUE(PumpUntil([&] { return !queue.IsRunning(); }, kWaitMs));
  EXPECT_EQ(queue.AbandonedWorkers(), 0);
  EXPECT_EQ(queue.Count(), 0);
}

// A part file left by a failed attempt is resumed, or started over when the server's answer
// says it must be. Every case ends with the whole file, checked against its digest too.
TEST_F(DownloadTest, FailedAttemptsResumeOrStartOver) {
  const std::size_t size = 1000000;
  const std::string cut = std::to_string(size * 4 / 10);
  struct Case {
    const char* mode;
    bool resumed;  // the second answer appended to the part
  } cases[] = {{"cut", true}, {"ignore", false}, {"etag", false}};
  Sha256Digest digest = PatternDigest(size);
  for (const Case& c : cases) {
    RecorderWindow w;
    std::string tag = Tag(c.mode);
    std::string target = folder / (std::string("resume-") + c.mode);
    DownloadQueue queue(w.Hwnd());
    queue.Add(FileRequest(server.Url("/resume/" + tag + "/" + c.mode + "/" + std::to_string(size) + "/x"), target, size,
                          &digest));
    queue.Start();
    // The batch's end is posted after the last progress, so by then the window has it all.
    ASSERT_TRUE(PumpUntil(
        [&] {
          auto ends = w.Of(UM_QUEUE_DONE);
          return !ends.empty() && ends.back().lParam == 1;
        },
        kWaitMs))
        << c.mode;
    std::int64_t arrived = queue.BatchArrived();
    queue.Stop();
    auto done = w.Of(UM_ITEM_DONE);
    ASSERT_EQ(done.size(), 2u) << c.mode;
    EXPECT_EQ(DownloadResultCode(done[0].item.end), kDownloadShortBody) << c.mode;
    EXPECT_EQ(DownloadResultCode(done[1].item.end), kDownloadOk) << c.mode;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(target, bytes)) << c.mode;
    EXPECT_TRUE(bytes == PatternBytes(size)) << c.mode;
    EXPECT_FALSE(PathExists(target + kDownloadPartSuffix)) << c.mode;

    auto requests = server.Requests(tag);
    ASSERT_EQ(requests.size(), 2u) << c.mode;
    EXPECT_EQ(HeaderOf(requests[0], "Range"), "") << c.mode;
    EXPECT_EQ(HeaderOf(requests[1], "Range"), "bytes=" + cut + "-") << c.mode;
    EXPECT_EQ(HeaderOf(requests[1], "If-Range"), "\"" + tag + "-1\"") << c.mode;
    // Bytes that went over the wire for the batch: the cut part once more when started over;
    // the bar counts the file once.
    EXPECT_EQ(arrived, c.resumed ? size : size + size * 4 / 10) << c.mode;
    EXPECT_EQ(static_cast<std::int64_t>(w.Of(UM_TOTAL_PROGRESS).back().wParam), size) << c.mode;
  }
}

// A link that drops the connection every 1.5 MiB: each attempt resumes where the last one
// ended, at once (it got the file on), and the bytes moved are the file's size.
TEST_F(DownloadTest, DroppingLinkResumesWithoutPausesOrRepeats) {
  const std::size_t size = 4 << 20, every = 3 << 19;
  std::string tag = Tag("drop");
  std::string target = folder / "drop.bin";
  DownloadQueue queue(window.Hwnd());
  const Sha256Digest digest = PatternDigest(size);
  queue.Add(FileRequest(server.Url("/drop/" + std::to_string(every) + "/" + std::to_string(size) + "/" + tag), target,
                        size, &digest));
  queue.Start();
  ASSERT_TRUE(PumpUntil([&] { return queue.State() == BatchState::AllDone; }, kWaitMs));
  std::int64_t moved = queue.BatchReceived();
  queue.Stop();
  auto done = window.Of(UM_ITEM_DONE);
  ASSERT_EQ(done.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(DownloadResultCode(done[i].item.end), kDownloadShortBody) << i;
    EXPECT_EQ(done[i].item.failuresWithoutProgress, 0) << i;
    EXPECT_EQ(done[i].item.firstFailureTick, 0u) << i;
    EXPECT_LE(done[i].item.retryAt, done[i].tick) << i;
  }
  EXPECT_EQ(DownloadResultCode(done[2].item.end), kDownloadOk);
  EXPECT_EQ(moved, static_cast<std::int64_t>(size));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(target, bytes));
  EXPECT_TRUE(bytes == PatternBytes(size));
  auto requests = server.Requests(tag);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(HeaderOf(requests[2], "Range"), "bytes=" + std::to_string(2 * every) + "-");
}

// Attempts that stop receiving, receive a byte a second, or get no answer at all are ended
// by the watchdog (shortened here) and fetched whole by the next attempt.
TEST_F(DownloadTest, WatchdogEndsStalledAndDrippingBodies) {
  const std::size_t size = 300000;
  DownloadTimeouts timeouts;
  timeouts.stallWindowMs = 1500;
  timeouts.stallMinBytes = 1024;
  timeouts.headersMs = 1500;
  const char* modes[] = {"stall", "drip", "silent"};
  for (const char* mode : modes) {
    RecorderWindow w;
    std::string tag = Tag(mode);
    std::string target = folder / (std::string("watchdog-") + mode);
    DownloadQueue queue(w.Hwnd());
    queue.SetTimeouts(timeouts);
    queue.Add(FileRequest(server.Url("/resume/" + tag + "/" + mode + "/" + std::to_string(size) + "/x"), target, size));
    ULONGLONG start = ::GetTickCount64();
    queue.Start();
    ASSERT_TRUE(PumpUntil([&] { return queue.State() == BatchState::AllDone; }, kWaitMs)) << mode;
    ULONGLONG took = ::GetTickCount64() - start;
    queue.Stop();
    EXPECT_EQ(queue.AbandonedWorkers(), 0) << mode;
    auto done = w.Of(UM_ITEM_DONE);
    ASSERT_EQ(done.size(), 2u) << mode;
    EXPECT_NE(DownloadResultCode(done[0].item.end), kDownloadOk) << mode;
    EXPECT_EQ(done[0].item.lastSystemError, static_cast<std::uint32_t>(ERROR_INTERNET_TIMEOUT)) << mode;
    EXPECT_EQ(DownloadResultCode(done[1].item.end), kDownloadOk) << mode;
    EXPECT_GE(took, 1500u) << mode;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(target, bytes)) << mode;
    EXPECT_TRUE(bytes == PatternBytes(size)) << mode;
    auto requests = server.Requests(tag);
    ASSERT_EQ(requests.size(), 2u) << mode;
    // What the stalled attempts kept is resumed; nothing came of the silent one.
    EXPECT_EQ(HeaderOf(requests[1], "Range").empty(), std::strcmp(mode, "silent") == 0) << mode;
  }
}

// Bodies that keep moving, however slowly, at more than the watchdog's least (shortened
// here): every byte is seen as it comes, so no attempt is ended and the one request brings
// the whole file, its digest checked. A drip of 100 bytes a second after a first burst; and a
// body at full speed for 50 MB, then at 2 KB a second, where the reads that took whole
// buffers of the fast part have to take each slow piece as it comes (1 KiB in 3 s is far less
// than a buffer takes at that speed).
TEST_F(DownloadTest, SlowButMovingBodyArrivesWholeInOneAttempt) {
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t burst;  // sent at once, before the slow part
    int perSecond;      // bytes a second after the burst
    std::uint32_t stallMinBytes;
  };
  const Case cases[] = {
      {"drip", 900, 100, 100, 100},
      {"slowtail", 50000000 + 8 * 2048, 50000000, 2048, 1024},
  };
  for (const Case& c : cases) {
    DownloadTimeouts timeouts;
    timeouts.stallWindowMs = 3000;
    timeouts.stallMinBytes = c.stallMinBytes;
    RecorderWindow w;
    std::string tag = Tag(c.name);
    std::string target = folder / (tag + ".bin");
    DebugOutputCapture traces;
    DownloadQueue queue(w.Hwnd());
    queue.SetTimeouts(timeouts);
    const Sha256Digest digest = PatternDigest(c.size);
    queue.Add(FileRequest(server.Url("/drip/" + std::to_string(c.size) + "/" + std::to_string(c.burst) + "/" +
                                     std::to_string(c.perSecond) + "/" + tag),
                          target, c.size, &digest));
    queue.Start();
    ASSERT_TRUE(PumpUntil([&] { return queue.State() == BatchState::AllDone; }, 60000)) << c.name;
    queue.Stop();
    int ended = 0;
    for (const std::string& t : traces.Texts()) ended += t.find("DownloadWorker: the body") == 0;
    std::cout << "FIGURE " << c.name << ": " << w.CountOf(UM_ITEM_DONE) << " attempts, " << ended
              << " ended by the watchdog, " << server.Requests(tag).size() << " requests, server sent "
              << server.BytesSent(tag) << " bytes\n";
    EXPECT_EQ(ended, 0) << c.name;
    ASSERT_EQ(w.CountOf(UM_ITEM_DONE), 1u) << c.name;
    EXPECT_EQ(DownloadResultCode(w.Of(UM_ITEM_DONE)[0].item.end), kDownloadOk) << c.name;
    EXPECT_EQ(server.Requests(tag).size(), 1u) << c.name;
    EXPECT_EQ(server.BytesSent(tag), static_cast<std::int64_t>(c.size)) << c.name;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(target, bytes)) << c.name;
    EXPECT_TRUE(bytes == PatternBytes(c.size)) << c.name;
  }
}

// What a package's download keeps outlives its queue, as it outlives the launcher: a part
// is resumed by the next queue, a whole file checked earlier is found again without a
// request, and one that changed on disk since is fetched again.
TEST_F(DownloadTest, KeptDownloadsOutliveTheirQueue) {
  const std::size_t size = 1000000, every = size * 4 / 10;
  const std::string tag = Tag("kept");
  const std::string url = server.Url("/drop/" + std::to_string(every) + "/" + std::to_string(size) + "/" + tag);
  const std::string target = folder / "kept.7z";
  auto run = [&](std::int64_t& keptAtStart) {
    RecorderWindow w;
    DownloadQueue queue(w.Hwnd());
    queue.Add(FileRequest(url, target, size));
    queue.Start();
    keptAtStart = queue.BatchReceived();
    bool done = PumpUntil([&] { return queue.State() == BatchState::AllDone; }, kWaitMs);
    queue.Stop();
    return done;
  };
  {
    // The first run ends right after its first attempt: 40 % of the file is kept.
    RecorderWindow w;
    DownloadQueue queue(w.Hwnd());
    w.onItemDone = [&](DownloadItem&) { queue.Stop(); };
    queue.Add(FileRequest(url, target, size));
    queue.Start();
    ASSERT_TRUE(PumpUntil([&] { return !queue.IsRunning(); }, kWaitMs));
    EXPECT_EQ(w.Of(UM_ITEM_DONE)[0].item.received, static_cast<std::int64_t>(every));
  }
  EXPECT_TRUE(PathExists(target + kDownloadPartSuffix));
  EXPECT_TRUE(PathExists(target + kDownloadInfoSuffix));

  std::int64_t kept = 0;
  ASSERT_TRUE(run(kept));
  EXPECT_EQ(kept, static_cast<std::int64_t>(every)) << "the part counts from the start";
  auto requests = server.Requests(tag);
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(HeaderOf(requests[1], "Range"), "bytes=" + std::to_string(every) + "-");
  std::size_t asked = requests.size();

  ASSERT_TRUE(run(kept));
  EXPECT_EQ(kept, static_cast<std::int64_t>(size));
  EXPECT_EQ(server.Requests(tag).size(), asked) << "a whole file checked earlier is not asked for";
  EXPECT_EQ(server.BytesSent(tag), static_cast<std::int64_t>(size)) << "every byte came once";

  // A byte of it changed on disk since: its digest no longer fits, and it is fetched anew.
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(target, bytes));
  bytes[size / 2] ^= 1;
  ASSERT_TRUE(WriteWholeFile(target, bytes));
  ASSERT_TRUE(run(kept));
  EXPECT_GT(server.Requests(tag).size(), asked);
  ASSERT_TRUE(ReadWholeFile(target, bytes));
  EXPECT_TRUE(bytes == PatternBytes(size));
}

// A fresh part's sidecar may wait while the part begins, but not until it is whole: a part that
// comes slowly can be resumed after a crash long before its end.
TEST_F(DownloadTest, ASlowPartIsNotedWhileItComes) {
  const std::size_t size = 900;
  const std::string tag = Tag("noted");
  const std::string target = folder / "noted.7z";
  RecorderWindow w;
  DownloadQueue queue(w.Hwnd());
  // 100 bytes at once, then 200 a second: whole after 4 s.
  queue.Add(FileRequest(server.Url("/drip/900/100/200/" + tag), target, size));
  queue.Start();
  auto done = [&] { return queue.State() == BatchState::AllDone; };
  ASSERT_TRUE(PumpUntil([&] { return PathExists(target + kDownloadInfoSuffix) || done(); }, kWaitMs));
  EXPECT_FALSE(done()) << "the part had no sidecar before it was whole";
  EXPECT_TRUE(PathExists(target + kDownloadPartSuffix));
  EXPECT_TRUE(PumpUntil(done, kWaitMs));
  queue.Stop();
}

// What lies in the download folder could have been put there by anyone who can write the game
// folder. Without the list's digest a part of the file's length, or a whole file this run did
// not fetch itself, is never taken as whole: it is resumed from its last byte, so the server's
// answer to its validator decides (a planted validator fails it, and the file is fetched anew),
// and one whose sidecar names no validator is fetched again. With a digest, a whole file whose
// sidecar claims it but whose bytes differ is fetched again too.
TEST_F(DownloadTest, PlantedDownloadsAreNeverInstalledWithoutARequest) {
  const std::size_t size = 300000;
  const std::string planted(size, 'P');
  const Sha256Digest listed = PatternDigest(size);
  Sha256Digest plantedDigest{};
  {
    Sha256 hash;
    hash.Update(planted.data(), planted.size());
    hash.Finish(plantedDigest);
  }
  struct Case {
    const char* name;
    bool asPart;
    const char* validator;         // the sidecar's
    const Sha256Digest* claimed;   // a whole file's sidecar digest
    const Sha256Digest* expected;  // the list's
  } cases[] = {
      {"part-planted-validator", true, "\"planted\"", nullptr, nullptr},
      {"part-servers-validator", true, "\"drop-300000\"", nullptr, nullptr},
      {"whole-own-digest", false, nullptr, &plantedDigest, nullptr},
      {"whole-planted-validator", false, "\"planted\"", &plantedDigest, nullptr},
      {"whole-servers-validator", false, "\"drop-300000\"", &plantedDigest, nullptr},
      {"whole-claiming-the-list", false, nullptr, &listed, &listed},
  };
  for (const Case& c : cases) {
    const std::string tag = Tag(c.name);
    const std::string url = server.Url("/drop/" + std::to_string(size) + "/" + std::to_string(size) + "/" + tag);
    const std::string target = folder / (tag + ".7z");
    std::string info = "url=" + url + "\r\nlength=" + std::to_string(size) + "\r\n";
    if (c.validator != nullptr) info += std::string("validator=") + c.validator + "\r\n";
    if (c.asPart) {
      ASSERT_TRUE(WriteWholeFile(target + kDownloadPartSuffix, planted));
    } else {
      ASSERT_TRUE(WriteWholeFile(target, planted));
      info += "sha256=" + Sha256Hex(*c.claimed) + "\r\n";
    }
    ASSERT_TRUE(WriteWholeFile(target + kDownloadInfoSuffix, info));
    RecorderWindow w;
    DownloadQueue queue(w.Hwnd());
    ASSERT_EQ(queue.Add(FileRequest(url, target, size, c.expected)), 0) << c.name;
    queue.Start();
    ASSERT_TRUE(PumpUntil([&] { return queue.State() == BatchState::AllDone; }, kWaitMs)) << c.name;
    queue.Stop();
    std::vector<std::string> requests = server.Requests(tag);
    ASSERT_GE(requests.size(), 1u) << c.name << ": installed without a request";
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(target, bytes)) << c.name;
    if (std::string(c.name).find("servers-validator") != std::string::npos) {
      // The server vouched for the bytes by its validator: only the last byte is asked for.
      EXPECT_EQ(HeaderOf(requests[0], "Range"), "bytes=" + std::to_string(size - 1) + "-");
      EXPECT_EQ(HeaderOf(requests[0], "If-Range"), c.validator);
    } else {
      EXPECT_TRUE(bytes == PatternBytes(size)) << c.name << ": the planted bytes were installed";
    }
  }
}

// A kept part belongs to its target, size and digest, not to the address it began from:
// another address of the same file goes on with it where it ended. Without a digest the
// answer's validator alone ties the rest to the part, as it does for one address.
TEST_F(DownloadTest, AKeptPartGoesOnFromAnotherAddress) {
  const std::size_t size = 1000000, every = size * 4 / 10;
  const Sha256Digest digest = PatternDigest(size);
  for (const Sha256Digest* expected : {&digest, static_cast<const Sha256Digest*>(nullptr)}) {
    const std::string tag = Tag(expected != nullptr ? "mirror-hashed" : "mirror");
    const std::string path = "/drop/" + std::to_string(every) + "/" + std::to_string(size) + "/" + tag;
    const std::string target = folder / (tag + ".7z");
    {
      // The first address: the run ends after its first attempt, 40 % kept.
      RecorderWindow w;
      DownloadQueue queue(w.Hwnd());
      w.onItemDone = [&](DownloadItem&) { queue.Stop(); };
      queue.Add(FileRequest(server.Url(path + "/first"), target, size, expected));
      queue.Start();
      ASSERT_TRUE(PumpUntil([&] { return !queue.IsRunning(); }, kWaitMs)) << tag;
    }
    ASSERT_TRUE(PathExists(target + kDownloadPartSuffix)) << tag;
    RecorderWindow w;
    DownloadQueue queue(w.Hwnd());
    queue.Add(FileRequest(server.Url(path + "/second"), target, size, expected));
    queue.Start();
    EXPECT_EQ(queue.BatchReceived(), static_cast<std::int64_t>(every)) << tag << ": the part counts from the start";
    ASSERT_TRUE(PumpUntil([&] { return queue.State() == BatchState::AllDone; }, kWaitMs)) << tag;
    queue.Stop();
    auto requests = server.Requests(tag + "/second");
    ASSERT_GE(requests.size(), 1u) << tag;
    EXPECT_EQ(HeaderOf(requests[0], "Range"), "bytes=" + std::to_string(every) + "-") << tag;
    EXPECT_EQ(server.BytesSent(tag), static_cast<std::int64_t>(size)) << tag << ": every byte came once";
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(target, bytes)) << tag;
    EXPECT_TRUE(bytes == PatternBytes(size)) << tag;
  }
}

}  // namespace
