// Reads a root file with the launcher's own rules, at configure time, so a launcher is never
// built with a root it would not take. Usage: root_check ROOT-FILE TODAY(YYYY-MM-DD)
// Prints "accepted <version> <threshold> <keys> <expires> <current|expired>" or
// "refused: <why>"; exits 0 only for the first.
#include <cstdio>
#include <string>

#include "launcher/update/list/RootFile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: root_check ROOT-FILE TODAY\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::printf("refused: no such file\n");
    return 1;
  }
  std::string bytes;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() <= kMaxRootFileBytes) {
    bytes.append(buffer, got);
  }
  std::fclose(file);
  Root root;
  const char* why = "";
  if (!ParseRoot(bytes, root, why)) {
    std::printf("refused: %s\n", why);
    return 1;
  }
  CalendarDay today;
  const bool expired = ParseCalendarDay(argv[2], today) && root.expires < today;
  std::printf("accepted %llu %zu %zu %s %s\n", static_cast<unsigned long long>(root.version), root.threshold,
              root.keys.size(), FormatCalendarDay(root.expires).c_str(), expired ? "expired" : "current");
  return 0;
}
