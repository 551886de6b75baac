// Fetches a batch through the download queue and prints how long it took and how many
// bytes went over the wire, for bench/download_bench.sh:
//   download_bench <base URL> <count> <output folder>   files f00.bin … of the base URL
//   download_bench --one <URL> <target>                  one file
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QueueRun_win.h"

namespace {

constexpr UINT kGiveUpMs = 600000;
// The benchmark's files are of any size the script serves; none comes near this.
constexpr std::int64_t kBenchByteLimit = std::int64_t{1} << 40;

// Kept as a package is, so the queue does all it does for one.
DownloadRequest BenchRequest(const std::string& url, const std::string& target) {
  DownloadRequest request(url, target);
  request.byteBudget = kBenchByteLimit;
  request.keep = true;
  return request;
}

}  // namespace

int main(int argc, char** argv) {
  bool one = argc == 4 && std::strcmp(argv[1], "--one") == 0;
  if (argc != 4) {
    std::fprintf(stderr, "usage: download_bench <base URL> <count> <output folder> | --one <URL> <target>\n");
    return 2;
  }
  std::vector<DownloadRequest> requests;
  if (one) {
    requests.push_back(BenchRequest(argv[2], argv[3]));
  } else {
    std::string base = argv[1];
    const int count = std::atoi(argv[2]);
    std::string out = argv[3];
    if (!out.empty() && out.back() != '\\') out += '\\';
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%02d.bin", i);
      requests.push_back(BenchRequest(base + "/" + name, out + name));
    }
  }
  const QueueRun run = RunQueue(requests, kGiveUpMs);
  if (run.added != static_cast<int>(requests.size())) return 4;
  std::printf("queue_ms=%.1f items=%zu attempts=%d transferred=%lld ok=%d\n", run.ms, requests.size(), run.attempts,
              run.transferred, run.ok ? 1 : 0);
  return run.ok ? 0 : 1;
}
