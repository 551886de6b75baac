// The least Wine takes to make the small-file case's tree: the same 20,000 names in the
// same 400 new folders and order, files of 100 to 2,999 bytes, each created, written once
// and closed; nothing decoded, no checksum, no staging. bench/archive_bench.sh prints it beside "7zz x" and
// ExtractArchive.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 20000;
constexpr int kTopFolders = 20;
constexpr int kSetsPerTop = 20;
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
  // The order the archive holds them in: every folder first, then the files folder by folder.
  std::vector<std::wstring> folders;
  for (int top = 0; top < kTopFolders; ++top) {
    wchar_t name[16];
    std::swprintf(name, 16, L"\\data%02d", top);
    if (!MakeFolder(target + name)) return 1;
    for (int set = 0; set < kSetsPerTop; ++set) {
      wchar_t setName[16];
      std::swprintf(setName, 16, L"\\set%02d", set);
      folders.push_back(target + name + setName);
      if (!MakeFolder(folders.back())) return 1;
    }
  }
  unsigned size = 12345;
  for (int folder = 0; folder < kTopFolders * kSetsPerTop; ++folder) {
    int top = folder / kSetsPerTop;
    int set = folder % kSetsPerTop;
    for (int index = top + kTopFolders * set; index < kFiles; index += kTopFolders * kSetsPerTop) {
      wchar_t name[24];
      std::swprintf(name, 24, L"\\item%05d.ini", index);
      std::wstring path = folders[folder] + name;
      HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) return 1;
      size = size * 1103515245u + 12345u;
      DWORD bytes = kSmallest + (size >> 8) % kSizeSpread;
      DWORD written = 0;
      bool wrote = ::WriteFile(file, content.data(), bytes, &written, nullptr) && written == bytes;
      if (!::CloseHandle(file) || !wrote) return 1;
    }
  }
  ::QueryPerformanceCounter(&end);
  std::printf("files=%d seconds=%.3f\n", kFiles,
              static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
  return 0;
}
