// Fetches files from several sources through the download queue and prints how long it took
// and how many bytes came over the wire, for bench/mirrors_bench.sh:
//   mirrors_bench <manifest> <output folder>
// Each line of the manifest is "<name> <size> <sha256> <address> [<address> ...]": a file of
// that size and hash, fetched into the output folder under its name from its addresses, the
// first preferred, as the launcher fetches a package of the list and its mirrors.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/base/Messages.h"
#include "launcher/base/Sha256Digest.h"
#include "launcher/update/transfer/DownloadQueue_win.h"

namespace {

constexpr UINT_PTR kGiveUpTimer = 1;
constexpr UINT kGiveUpMs = 1800000;
int attempts = 0;

LRESULT CALLBACK BenchWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Failed attempts are retried; only the batch's success ends the run.
  if (msg == UM_QUEUE_DONE && lParam == 1) ::PostQuitMessage(0);
  if (msg == WM_TIMER && wParam == kGiveUpTimer) ::PostQuitMessage(1);
  if (msg == UM_ITEM_DONE) ++attempts;
  return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

bool ReadManifest(const char* path, const std::string& out, std::vector<DownloadRequest>& requests) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, hex;
    long long size = 0;
    if (!(fields >> name >> size >> hex)) continue;
    DownloadRequest request;
    request.target = out + name;
    request.declaredSize = size;
    request.keep = true;
    Sha256Digest digest{};
    if (!ParseSha256Hex(hex, digest)) return false;
    request.expectedSha256 = digest;
    for (std::string address; fields >> address;) request.addresses.push_back(address);
    if (request.addresses.empty()) return false;
    requests.push_back(request);
  }
  return !requests.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mirrors_bench <manifest> <output folder>\n");
    return 2;
  }
  std::string out = argv[2];
  if (!out.empty() && out.back() != '\\') out += '\\';
  std::vector<DownloadRequest> requests;
  if (!ReadManifest(argv[1], out, requests)) {
    std::fprintf(stderr, "mirrors_bench: cannot read %s\n", argv[1]);
    return 2;
  }

  WNDCLASSA wc = {};
  wc.lpfnWndProc = BenchWindowProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "Zv:MirrorsBench";
  ::RegisterClassA(&wc);
  HWND window = ::CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (window == nullptr) return 3;

  DownloadQueue queue(window);
  for (const DownloadRequest& request : requests) {
    if (queue.Add(request) < 0) return 4;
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
  long long transferred = queue.BatchArrived();
  queue.Stop();
  double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  std::printf("queue_ms=%.1f items=%zu attempts=%d transferred=%lld ok=%d\n", ms, requests.size(), attempts,
              transferred, result == 0 ? 1 : 0);
  ::DestroyWindow(window);
  return result;
}
