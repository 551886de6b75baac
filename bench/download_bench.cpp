// Fetches a batch through the download queue and prints how long it took and how many
// bytes went over the wire, for bench/download_bench.sh:
//   download_bench <base URL> <count> <output folder>   files f00.bin … of the base URL
//   download_bench --one <URL> <target>                  one file
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/base/Messages.h"
#include "launcher/update/transfer/DownloadQueue_win.h"

namespace {

constexpr UINT_PTR kGiveUpTimer = 1;
constexpr UINT kGiveUpMs = 600000;
// The benchmark's files are of any size the script serves; none comes near this.
constexpr std::int64_t kBenchByteLimit = std::int64_t{1} << 40;
int attempts = 0;

// Kept as a package is, so the queue does all it does for one.
DownloadRequest BenchRequest(const std::string& url, const std::string& target) {
  DownloadRequest request(url, target);
  request.byteBudget = kBenchByteLimit;
  request.keep = true;
  return request;
}

LRESULT CALLBACK BenchWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Failed attempts are retried; only the batch's success ends the run.
  if (msg == UM_QUEUE_DONE && lParam == 1) ::PostQuitMessage(0);
  if (msg == WM_TIMER && wParam == kGiveUpTimer) ::PostQuitMessage(1);
  if (msg == UM_ITEM_DONE) ++attempts;
  return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  bool one = argc == 4 && std::strcmp(argv[1], "--one") == 0;
  if (argc != 4) {
    std::fprintf(stderr, "usage: download_bench <base URL> <count> <output folder> | --one <URL> <target>\n");
    return 2;
  }

  WNDCLASSA wc = {};
  wc.lpfnWndProc = BenchWindowProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "Zv:DownloadBench";
  ::RegisterClassA(&wc);
  HWND window = ::CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (window == nullptr) return 3;

  DownloadQueue queue(window);
  int count = 1;
  if (one) {
    if (queue.Add(BenchRequest(argv[2], argv[3])) != 0) return 4;
  } else {
    std::string base = argv[1];
    count = std::atoi(argv[2]);
    std::string out = argv[3];
    if (!out.empty() && out.back() != '\\') out += '\\';
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%02d.bin", i);
      if (queue.Add(BenchRequest(base + "/" + name, out + name)) != i) return 4;
    }
  }
  ::SetTimer(window, kGiveUpTimer, kGiveUpMs, nullptr);
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  queue.Start();
  MSG msg;
  while (::GetMessageA(&msg, nullptr, 0, 0) > 0) ::DispatchMessageA(&msg);
  int result = static_cast<int>(msg.wParam);
  ::QueryPerformanceCounter(&end);
  // What came over the wire: a start over moves bytes the file no longer keeps.
  long long transferred = queue.BatchArrived();
  queue.Stop();
  double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  std::printf("queue_ms=%.1f items=%d attempts=%d transferred=%lld ok=%d\n", ms, count, attempts, transferred,
              result == 0 ? 1 : 0);
  ::DestroyWindow(window);
  return result;
}
