// The least Wine takes to make the small-file case's tree: 20,000 files of 100 to 2,999
// bytes in 400 new folders, each created, written once and closed, nothing decoded, no
// checksum, no staging. bench/archive_bench.sh prints it beside "7zz x" and ExtractArchive.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 20000;
constexpr int kTopFolders = 20;
constexpr int kFilesPerSet = 20;
constexpr int kSmallest = 100;
constexpr int kSizeSpread = 2900;

bool MakeFolder(const std::wstring& path) {
  return ::CreateDirectoryW(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: file_floor_bench TARGET\n");
    return 2;
  }
  const std::wstring target = argv[1];
  std::vector<char> content(kSmallest + kSizeSpread, 'z');
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  if (!MakeFolder(target)) return 1;
  unsigned size = 12345;
  for (int index = 0; index < kFiles; ++index) {
    wchar_t top[16], set[16], name[24];
    std::swprintf(top, 16, L"\\data%02d", index % kTopFolders);
    std::swprintf(set, 16, L"\\set%02d", index % (kTopFolders * kFilesPerSet) / kFilesPerSet);
    std::swprintf(name, 24, L"\\item%05d.ini", index);
    std::wstring folder = target + top;
    if (index < kTopFolders * kFilesPerSet) {
      if (!MakeFolder(folder) || !MakeFolder(folder + set)) return 1;
    }
    std::wstring path = folder + set + name;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    size = size * 1103515245u + 12345u;
    DWORD bytes = kSmallest + (size >> 8) % kSizeSpread;
    DWORD written = 0;
    bool wrote = ::WriteFile(file, content.data(), bytes, &written, nullptr) && written == bytes;
    if (!::CloseHandle(file) || !wrote) return 1;
  }
  ::QueryPerformanceCounter(&end);
  std::printf("files=%d seconds=%.3f\n", kFiles,
              static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
  return 0;
}
