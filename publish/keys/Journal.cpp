#include "publish/keys/Journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "launcher/update/list/ListVerification.h"

namespace {

constexpr char kHeader[] = "# tarnpublish publication journal: serial, UTC time, SHA-256 of the signed list, site\n";
// Years of monthly signing take a few kilobytes; anything near this is not a journal.
constexpr off_t kMaxJournalBytes = 64 << 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsTime(const std::string& text) {
  CalendarDay day;
  if (text.size() != 20 || !ParseCalendarDay(text.substr(0, 10), day) || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return false;
  }
  for (std::size_t i : {11, 12, 14, 15, 17, 18}) {
    if (!IsDigit(text[i])) return false;
  }
  return std::stoi(text.substr(11, 2)) < 24 && std::stoi(text.substr(14, 2)) < 60 && std::stoi(text.substr(17, 2)) < 61;
}

bool IsHash(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!IsDigit(c) && !(c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

bool ParseEntry(const std::string& line, JournalEntry& entry) {
  std::size_t first = line.find(' ');
  std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  std::size_t third = second == std::string::npos ? second : line.find(' ', second + 1);
  if (third == std::string::npos || third + 1 >= line.size()) return false;
  JournalEntry parsed;
  parsed.time = line.substr(first + 1, second - first - 1);
  parsed.listSha256 = line.substr(second + 1, third - second - 1);
  parsed.site = line.substr(third + 1);
  if (!ParseSerial(line.substr(0, first), parsed.serial) || !IsTime(parsed.time) || !IsHash(parsed.listSha256)) {
    return false;
  }
  entry = parsed;
  return true;
}

bool ReadDescriptor(int fd, const std::string& path, std::string& text, std::string& error) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = path + " is not a journal file";
    return false;
  }
  if (info.st_size > kMaxJournalBytes) {
    error = path + " is far larger than a journal";
    return false;
  }
  text.assign(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t got = ::pread(fd, &text[done], text.size() - done, static_cast<off_t>(done));
    if (got <= 0) {
      error = "cannot read " + path;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

bool ParseJournal(const std::string& text, std::vector<JournalEntry>& entries, std::string& error) {
  std::vector<JournalEntry> parsed;
  std::size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      error = "line " + std::to_string(number) + " is cut short (no line break)";
      return false;
    }
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '#') continue;
    JournalEntry entry;
    if (!ParseEntry(line, entry)) {
      error = "line " + std::to_string(number) + " is not \"serial time sha256 site\"";
      return false;
    }
    parsed.push_back(entry);
  }
  entries.swap(parsed);
  return true;
}

std::string FormatJournalLine(const JournalEntry& entry) {
  return std::to_string(entry.serial) + " " + entry.time + " " + entry.listSha256 + " " + entry.site + "\n";
}

std::uint64_t NewestSerial(const std::vector<JournalEntry>& entries) {
  std::uint64_t newest = 0;
  for (const JournalEntry& entry : entries) {
    if (entry.serial > newest) newest = entry.serial;
  }
  return newest;
}

const JournalEntry* FindSerial(const std::vector<JournalEntry>& entries, std::uint64_t serial) {
  for (const JournalEntry& entry : entries) {
    if (entry.serial == serial) return &entry;
  }
  return nullptr;
}

std::string UtcTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

bool ReadJournal(const std::string& path, std::vector<JournalEntry>& entries, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read the journal " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  bool ok = ReadDescriptor(fd, path, text, error);
  ::close(fd);
  if (ok && !ParseJournal(text, entries, error)) {
    error = "the journal " + path + " is damaged: " + error;
    return false;
  }
  return ok;
}

JournalFile::~JournalFile() {
  if (fd_ >= 0) ::close(fd_);  // also drops the lock
}

bool JournalFile::Open(const std::string& path, std::string& error) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0 && errno == ENOENT) {
    fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    created_ = fd_ >= 0;
  }
  if (fd_ < 0) {
    error = "cannot open the journal " + path + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    error = "the journal " + path + " is held by another run of the tool; sign again when it has ended";
    return false;
  }
  std::string text;
  if (!ReadDescriptor(fd_, path, text, error)) return false;
  if (!ParseJournal(text, entries_, error)) {
    error = "the journal " + path + " is damaged: " + error + "; mend it by hand, nothing was signed";
    return false;
  }
  hasHeader_ = !text.empty();
  return true;
}

bool JournalFile::Append(const JournalEntry& entry, std::string& error) {
  std::string line = (hasHeader_ ? std::string() : std::string(kHeader)) + FormatJournalLine(entry);
  ssize_t written = ::write(fd_, line.data(), line.size());
  if (written != static_cast<ssize_t>(line.size()) || ::fsync(fd_) != 0) {
    error = "cannot append to the journal " + path_ + (written < 0 ? std::string(": ") + std::strerror(errno) : "");
    return false;
  }
  hasHeader_ = true;
  entries_.push_back(entry);
  return true;
}
