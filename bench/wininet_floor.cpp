// The least a WinInet download costs on this system, for the download and update benchmarks:
// the same files fetched by four threads (or as many as asked) with nothing but
// InternetOpenUrl, 64 KiB reads and WriteFile, with no part files, progress, watchdog, resume
// or digest.
//   wininet_floor [--sha256] <base URL> <count> <output folder> [threads] [name format]
// fetches files f00.bin … (or as the printf format with the file's number names them). With
// --sha256 each file's bytes also go through the launcher's SHA-256 as they are read: the
// least a download checked against its digest costs.
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "launcher/base/FastSha256.h"

namespace {

constexpr DWORD kReadSize = 65536;

struct Batch {
  std::string base;
  std::string out;
  std::string names = "f%02d.bin";
  int count = 0;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  bool hashed = false;
};

void Fetch(Batch& batch) {
  HINTERNET session = ::InternetOpenA("wininet_floor", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (session == nullptr) {
    batch.failed = true;
    return;
  }
  std::vector<char> buffer(kReadSize);
  FastSha256 hash;
  for (int i; (i = batch.next++) < batch.count;) {
    char name[256];
    std::snprintf(name, sizeof name, batch.names.c_str(), i);
    HINTERNET request = ::InternetOpenUrlA(
        session, (batch.base + "/" + name).c_str(), nullptr, 0,
        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI | INTERNET_FLAG_KEEP_CONNECTION, 0);
    HANDLE file = ::CreateFileA((batch.out + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD got = 0, written = 0;
    while (request != nullptr && file != INVALID_HANDLE_VALUE &&
           ::InternetReadFile(request, buffer.data(), kReadSize, &got) && got > 0) {
      ::WriteFile(file, buffer.data(), got, &written, nullptr);
      if (batch.hashed) hash.Update(buffer.data(), got);
    }
    if (batch.hashed) hash.Finish();
    if (request == nullptr || file == INVALID_HANDLE_VALUE) batch.failed = true;
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    if (request != nullptr) ::InternetCloseHandle(request);
  }
  ::InternetCloseHandle(session);
}

}  // namespace

int main(int argc, char** argv) {
  Batch batch;
  if (argc > 1 && std::string(argv[1]) == "--sha256") {
    batch.hashed = true;
    --argc;
    ++argv;
  }
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr,
                 "usage: wininet_floor [--sha256] <base URL> <count> <output folder> [threads] [name format]\n");
    return 2;
  }
  batch.base = argv[1];
  batch.count = std::atoi(argv[2]);
  batch.out = argv[3];
  if (!batch.out.empty() && batch.out.back() != '\\') batch.out += '\\';
  const int threadCount = argc > 4 ? std::atoi(argv[4]) : 4;
  if (argc > 5) batch.names = argv[5];
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  std::vector<std::thread> threads;
  for (int i = 0; i < threadCount; ++i) threads.emplace_back(Fetch, std::ref(batch));
  for (auto& thread : threads) thread.join();
  ::QueryPerformanceCounter(&end);
  double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  std::printf("floor_ms=%.1f ok=%d\n", ms, batch.failed ? 0 : 1);
  return batch.failed ? 1 : 0;
}
