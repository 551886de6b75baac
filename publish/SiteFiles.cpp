/*
 * File, path, option and date helpers shared by the publishing commands.
 */
#include "publish/SiteFiles.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "launcher/update/list/ListVerification.h"

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  // Only a hard read error fails; an empty file yields empty `bytes`, which are assigned only on
  // success.
  if (in.bad()) return false;
  bytes = text.str();
  return true;
}

bool ReplaceFile(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  // The inner scope closes the temporary before the rename, which replaces an existing target in
  // one step; the temporary sits in the target's folder, so both share a file system.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // "a" and "b" give "a/b", "a/" and "b" give "a/b", and an empty folder gives "b".
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string Option(const Options& options, const char* name, const std::string& fallback) {
  auto found = options.find(name);
  return found == options.end() ? fallback : found->second;
}

std::string TodayUtc() {
  return FormatCalendarDay(CalendarDayOfUnixTime(static_cast<std::int64_t>(std::time(nullptr))));
}
