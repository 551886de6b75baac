/*
 * Runs one batch of download requests through a DownloadQueue and times it, using a message-only
 * window to receive the queue's messages. BenchWindowProc turns those messages into the end of the
 * loop. UM_QUEUE_DONE with lParam 1 quits with code 0, the give-up timer quits with code 1, and
 * each UM_ITEM_DONE adds to the file-level attempts counter. RunQueue starts the queue and pumps
 * messages only when every request was added.
 */
#include "QueueRun_win.h"

#include "launcher/base/Messages.h"

namespace {

constexpr UINT_PTR kGiveUpTimer = 1;
int attempts = 0;

LRESULT CALLBACK BenchWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == UM_QUEUE_DONE && lParam == 1) ::PostQuitMessage(0);
  if (msg == WM_TIMER && wParam == kGiveUpTimer) ::PostQuitMessage(1);
  if (msg == UM_ITEM_DONE) ++attempts;
  return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

QueueRun RunQueue(const std::vector<DownloadRequest>& requests, UINT giveUpMs) {
  QueueRun run;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = BenchWindowProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "Zv:QueueBench";
  ::RegisterClassA(&wc);
  HWND window = ::CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (window == nullptr) return run;
  {
    DownloadQueue queue(window);
    for (const DownloadRequest& request : requests) {
      if (queue.Add(request) < 0) break;
      ++run.added;
    }
    if (run.added == static_cast<int>(requests.size())) {
      attempts = 0;
      ::SetTimer(window, kGiveUpTimer, giveUpMs, nullptr);
      LARGE_INTEGER frequency, start, end;
      ::QueryPerformanceFrequency(&frequency);
      ::QueryPerformanceCounter(&start);
      queue.Start();
      MSG msg;
      while (::GetMessageA(&msg, nullptr, 0, 0) > 0) ::DispatchMessageA(&msg);
      ::QueryPerformanceCounter(&end);
      // msg holds the WM_QUIT that ended the loop; its wParam is the PostQuitMessage code, so only
      // a finished batch gives ok.
      run.ok = msg.wParam == 0;
      run.transferred = queue.BatchArrived();
      run.attempts = attempts;
      // Example: a counter delta of 30,000,000 at a frequency of 10,000,000 gives 3000 ms.
      run.ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    }
    queue.Stop();
  }
  ::DestroyWindow(window);
  return run;
}
