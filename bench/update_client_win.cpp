// The game client of bench/update_bench.sh: notes when it started, in milliseconds of the
// Unix clock (which Wine's system time follows), in client-started.txt beside itself, and ends.
#include <windows.h>

#include <cstdio>
#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  // 100 ns steps since 1601 to milliseconds since 1970.
  const unsigned long long unixMs = (ticks.QuadPart - 116444736000000000ULL) / 10000;
  char path[MAX_PATH + 32] = {};
  DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  char* slash = std::strrchr(path, '\\');
  if (length == 0 || length >= MAX_PATH || slash == nullptr) return 1;
  std::strcpy(slash + 1, "client-started.txt");
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 1;
  std::fprintf(file, "%llu\n", unixMs);
  std::fclose(file);
  return 0;
}
