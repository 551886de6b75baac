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

#include "launcher/base/Sha256Digest.h"
#include "QueueRun_win.h"

namespace {

constexpr UINT kGiveUpMs = 1800000;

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

  const QueueRun run = RunQueue(requests, kGiveUpMs);
  if (run.added != static_cast<int>(requests.size())) return 4;
  std::printf("queue_ms=%.1f items=%zu attempts=%d transferred=%lld ok=%d\n", run.ms, requests.size(), run.attempts,
              run.transferred, run.ok ? 1 : 0);
  return run.ok ? 0 : 1;
}
