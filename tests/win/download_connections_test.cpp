// The queue's workers keep their connections and go straight from one item to the next,
// seen from the server: it numbers every TCP connection and times every request, when its
// first byte arrived and when its answer was written.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DownloadRecorder_win.h"
#include "TestFiles_win.h"
#include "launcher/base/Messages.h"
#include "launcher/update/transfer/DownloadQueue_win.h"

namespace {

constexpr int kItems = 20;
constexpr int kWorkers = 4;
constexpr double kMaxGapMs = 10;
// A machine shared with builds starves every thread of the client and of Wine's server now
// and then (measured with a load of 10 on two cores: gaps of 15-90 ms in half the batches),
// so a batch passes when a quarter of its gaps stay within the bound, and one that does not
// is run again. A worker that waits 25 ms after each item leaves no gap under 25 ms in any
// batch, and a connection per item fails at once.
constexpr int kBatches = 12;

struct Batch {
  std::size_t requests = 0;
  std::size_t connections = 0;
  std::vector<double> gapsMs;  // from an answer's end to the request it let a worker make

  double LowerQuartileGapMs() const {
    std::vector<double> sorted = gapsMs;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[(sorted.size() - 1) / 4];
  }
  std::string Describe() const {
    std::ostringstream text;
    text << requests << " requests over " << connections << " connections, gaps (ms):";
    for (double gap : gapsMs) text << " " << static_cast<int>(gap + 0.5);
    return text.str();
  }
};

Batch FetchBatch(const TestServer& server, const std::string& tag) {
  RecorderWindow window;
  ScratchFolder folder("connections");
  DownloadQueue queue(window.Hwnd());
  for (int i = 0; i < kItems; ++i) {
    std::string name = "p" + std::to_string(i) + ".7z";
    queue.Add(FileRequest(server.KeptUrl("/body/4096/" + tag + "/" + name), folder / name, 4096));
  }
  queue.Start();
  EXPECT_TRUE(PumpUntil([&] { return window.CountOf(UM_QUEUE_DONE) >= 1; }, 30000)) << tag;
  EXPECT_EQ(window.Of(UM_QUEUE_DONE).back().lParam, 1) << tag;
  queue.Stop();

  Batch batch;
  std::set<int> connections;
  std::vector<double> arrivals, answers;
  for (const TestServer::TimedRequest& request : server.TimedRequests(tag)) {
    connections.insert(request.connection);
    arrivals.push_back(request.arrived);
    answers.push_back(request.answered);
  }
  batch.requests = arrivals.size();
  batch.connections = connections.size();
  // The system's connection pool hands a freed connection to whichever worker asks next, so
  // a connection's own gaps say nothing about one worker. The order of events does: with
  // four workers, request k (from the fifth on) cannot come before answer k - 4, and it
  // comes at most one worker's gap after it. A worker that waits W after each answer makes
  // every such gap at least W.
  std::sort(arrivals.begin(), arrivals.end());
  std::sort(answers.begin(), answers.end());
  for (std::size_t k = kWorkers; k < arrivals.size(); ++k) {
    batch.gapsMs.push_back(1000 * (arrivals[k] - answers[k - kWorkers]));
  }
  return batch;
}

TEST(DownloadConnections, FourWorkersKeepFourConnectionsAndWaitForNothing) {
  TestServer server;
  ASSERT_TRUE(server.Ready()) << "the test server fixture did not run";
  std::string tried;
  for (int n = 0; n < kBatches; ++n) {
    std::string tag = "kept" + std::to_string(::GetTickCount64()) + "-" + std::to_string(n);
    Batch batch = FetchBatch(server, tag);
    ASSERT_EQ(batch.requests, static_cast<std::size_t>(kItems)) << batch.Describe();
    // Reuse does not depend on timing: every batch must show it.
    ASSERT_LE(batch.connections, static_cast<std::size_t>(kWorkers)) << batch.Describe();
    if (batch.LowerQuartileGapMs() <= kMaxGapMs) return;
    tried += "\n  " + batch.Describe();
  }
  ADD_FAILURE() << "in each of " << kBatches << " batches more than three quarters of the gaps were over " << kMaxGapMs
                << " ms:" << tried;
}

}  // namespace
