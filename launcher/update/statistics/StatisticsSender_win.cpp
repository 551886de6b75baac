#include "launcher/update/statistics/StatisticsSender_win.h"

#include <wininet.h>

#include <utility>

#include "launcher/update/transfer/HttpCalls_win.h"
#include "winlib/InternetHandle_win.h"

namespace {

constexpr DWORD kIdleSleepMs = 10;

}  // namespace

StatisticsSender::~StatisticsSender() { Stop(); }

bool StatisticsSender::Enqueue(std::string url) {
  winlib::Lock hold(lock_);
  return queue_.Append(std::move(url));
}

std::size_t StatisticsSender::Pending() const {
  winlib::Lock hold(lock_);
  return queue_.Count();
}

bool StatisticsSender::Stop() {
  if (stopped_) return true;
  stopped_ = true;
  RequestStop();
  // A report in flight is given up at once, so the thread can end by itself.
  ::SetEvent(stopEvent_.Get());
  bool ended = StopWithin(kStopWaitMs);
  if (ended) {
    winlib::Lock hold(lock_);
    queue_.Clear();
  }
  return ended;
}

int StatisticsSender::run() {
  while (!StopRequested()) {
    std::string url;
    bool taken;
    {
      winlib::Lock hold(lock_);
      taken = queue_.TakeFirst(url);
    }
    if (taken && !url.empty()) Send(url);
    ::WaitForSingleObject(stopEvent_.Get(), kIdleSleepMs);
  }
  return 0;
}

void StatisticsSender::Send(const std::string& url) {
  winlib::UniqueInternet session = OpenHttpSession();
  if (!session) return;
  AbortableHttpCall call;
  if (!call.StartOpenUrl(
          session.Get(), url,
          INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI | INTERNET_FLAG_PRAGMA_NOCACHE)) {
    return;
  }
  // The report counts as sent once a handle comes back; the answer is not read.
  if (call.Wait(INFINITE, stopEvent_.Get()) == AbortableHttpCall::Outcome::Done) {
    winlib::UniqueInternet request(call.TakeOpened());
    return;
  }
  // Stopping: the call finishes on its own thread once the session is closed.
  call.Abandon();
}

void ReportStatistics(StatisticsSender& sender, int type, const std::string& serverId) {
  sender.Enqueue(BuildStatisticsUrl(type, serverId));
}

void ReportStatisticsOnce(StatisticsSender* sender, int openStatistics, bool& sent, int type,
                          const std::string& serverId) {
  if (sender == nullptr || openStatistics == 0 || sent) return;
  ReportStatistics(*sender, type, serverId);
  sent = true;
}
