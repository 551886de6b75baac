/*
 * File helpers for the publishing tool: a size-bounded whole-file read, a replacement that writes
 * a sibling ".part" file and renames it over the target, path joining, and today's UTC date.
 */
#include "publish/files/SiteFiles.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "launcher/update/list/ListVerification.h"

bool ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t limit) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  std::streamoff size = in.tellg();
  // The size comes from the end position opened with ate and is checked against the limit before
  // any byte is read.
  if (size < 0 || static_cast<std::uint64_t>(size) > limit) return false;
  in.seekg(0);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return false;
  bytes = text.str();
  return true;
}

bool ReplaceFile(const std::string& path, const std::string& bytes) {
  // Any leftover ".part" file is truncated, and on a failed write or rename the temporary is
  // removed so nothing half-written remains.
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
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // "a" and "b" give "a/b", "a/" gives "a/b", and an empty folder gives "b".
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string TodayUtc() {
  return FormatCalendarDay(CalendarDayOfUnixTime(static_cast<std::int64_t>(std::time(nullptr))));
}
