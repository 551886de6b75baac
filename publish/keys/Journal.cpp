/*
 * Reads, checks and appends the publication journal. It is a text file of "serial time sha256
 * site" entries, "key" and "root" binding lines, and '#' comment lines. ParseJournal requires
 * every line to end in a line break and to match one of those forms, and it names the first line
 * that does not. ReadJournal reads a journal without locking it. JournalFile opens or creates one,
 * holds an exclusive flock until it is destroyed, parses the contents, and then appends with write
 * and fsync, keeping its parsed contents in step with what it wrote.
 */
#include "publish/keys/Journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/RootFile.h"
#include "launcher/update/list/SignatureLines.h"

namespace {

// Written once, ahead of the first lines appended to an empty journal; readers skip it as a '#'
// line.
constexpr char kHeader[] = "# tarnpublish publication journal: serial, UTC time, SHA-256 of the signed list, site\n";
constexpr char kKeyBinding[] = "key ";
constexpr char kRootBinding[] = "root ";
// Years of monthly signing take a few kilobytes; anything near this is not a journal.
constexpr off_t kMaxJournalBytes = 64 << 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Accepts "YYYY-MM-DDTHH:MM:SSZ" exactly, 20 characters. The date part goes through
// ParseCalendarDay, and seconds up to 60 are allowed. The stoi calls only see checked digits.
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

// Exactly 64 lowercase hex digits; uppercase is rejected.
bool IsHash(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!IsDigit(c) && !(c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

// Splits at the first three spaces: serial, time, hash, and then the site as the rest, which may
// itself contain spaces. entry is written only when every field is valid.
bool ParseEntry(const std::string& line, JournalEntry& entry) {
  std::size_t first = line.find(' ');
  std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  std::size_t third = second == std::string::npos ? second : line.find(' ', second + 1);
  // Rejects lines with fewer than three spaces and lines whose site is empty.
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

// Reads with pread from offset 0, so the file position of an O_APPEND descriptor does not matter.
// A read that returns 0 before the size from fstat is reached counts as failure.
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

// "key " lines must hold a key ParseKeyHex accepts. "root N SHA256" lines need 1 <= N <=
// kHighestRootVersion and a hash IsHash accepts.
bool ParseBinding(const std::string& line, JournalContents& journal) {
  if (line.compare(0, sizeof kKeyBinding - 1, kKeyBinding) == 0) {
    EcPoint key;
    if (!ParseKeyHex(line.substr(sizeof kKeyBinding - 1), key)) return false;
    journal.keys.push_back(key);
    return true;
  }
  if (line.compare(0, sizeof kRootBinding - 1, kRootBinding) != 0) return false;
  std::size_t blank = line.find(' ', sizeof kRootBinding - 1);
  JournalRoot root;
  if (blank == std::string::npos ||
      !ParseSerial(line.substr(sizeof kRootBinding - 1, blank - (sizeof kRootBinding - 1)), root.version) ||
      root.version == 0 || root.version > kHighestRootVersion) {
    return false;
  }
  root.sha256 = line.substr(blank + 1);
  if (!IsHash(root.sha256)) return false;
  journal.roots.push_back(root);
  return true;
}

}  // namespace

bool ParseJournal(const std::string& text, JournalContents& journal, std::string& error) {
  JournalContents parsed;
  std::size_t start = 0;
  // Empty text is a valid, empty journal. A blank line matches no form and is an error.
  for (int number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    // A last line with no line break is refused, which catches a line cut off mid-write.
    if (end == std::string::npos) {
      error = "line " + std::to_string(number) + " is cut short (no line break)";
      return false;
    }
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '#') continue;
    // A line starting with a digit can only be an entry; if it fails to parse, it is not tried as
    // a binding.
    if (!line.empty() && IsDigit(line[0])) {
      JournalEntry entry;
      if (ParseEntry(line, entry)) {
        parsed.entries.push_back(entry);
        continue;
      }
    } else if (ParseBinding(line, parsed)) {
      continue;
    }
    error = "line " + std::to_string(number) + " is not \"serial time sha256 site\", \"key K\" or \"root N SHA256\"";
    return false;
  }
  // journal changes only when the whole text parsed.
  journal = std::move(parsed);
  return true;
}

// Keeps only the entries; key and root bindings are parsed and dropped.
bool ParseJournal(const std::string& text, std::vector<JournalEntry>& entries, std::string& error) {
  JournalContents journal;
  if (!ParseJournal(text, journal, error)) return false;
  entries.swap(journal.entries);
  return true;
}

std::string FormatJournalLine(const JournalEntry& entry) {
  return std::to_string(entry.serial) + " " + entry.time + " " + entry.listSha256 + " " + entry.site + "\n";
}

std::string FormatKeyBinding(const EcPoint& key) { return kKeyBinding + KeyHex(key) + "\n"; }

std::string FormatRootBinding(const JournalRoot& root) {
  return kRootBinding + std::to_string(root.version) + " " + root.sha256 + "\n";
}

// Returns 0 for an empty journal.
std::uint64_t NewestSerial(const std::vector<JournalEntry>& entries) {
  std::uint64_t newest = 0;
  for (const JournalEntry& entry : entries) {
    if (entry.serial > newest) newest = entry.serial;
  }
  return newest;
}

// Returns the first entry with that serial. The pointer is into the vector and is lost if the
// vector reallocates.
const JournalEntry* FindSerial(const std::vector<JournalEntry>& entries, std::uint64_t serial) {
  for (const JournalEntry& entry : entries) {
    if (entry.serial == serial) return &entry;
  }
  return nullptr;
}

// Produces the same shape that IsTime accepts.
std::string UtcTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Takes no lock, so it reads whatever is on disk at that moment.
bool ReadJournal(const std::string& path, JournalContents& journal, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read the journal " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  bool ok = ReadDescriptor(fd, path, text, error);
  ::close(fd);
  if (ok && !ParseJournal(text, journal, error)) {
    error = "the journal " + path + " is damaged: " + error;
    return false;
  }
  return ok;
}

bool ReadJournal(const std::string& path, std::vector<JournalEntry>& entries, std::string& error) {
  JournalContents journal;
  if (!ReadJournal(path, journal, error)) return false;
  entries.swap(journal.entries);
  return true;
}

JournalFile::~JournalFile() {
  // flock locks belong to the open file, so closing the last descriptor releases the lock.
  if (fd_ >= 0) ::close(fd_);  // also drops the lock
}

bool JournalFile::Open(const std::string& path, Missing missing, std::string& error) {
  path_ = path;
  if (missing == Missing::Create) {
    // O_EXCL makes creation fail on an existing path. O_NOFOLLOW makes a symlink fail with ELOOP,
    // which is reported as already existing.
    fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // An empty file is one a run made and then stopped before it signed anything.
    struct stat info;
    if (fd_ < 0 && errno == EEXIST) {
      // An existing file is accepted only if it is empty; otherwise errno is set back to EEXIST
      // for the message below.
      fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
      if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || info.st_size != 0)) {
        ::close(fd_);
        fd_ = -1;
        errno = EEXIST;
      }
    }
    if (fd_ < 0) {
      error = errno == EEXIST || errno == ELOOP
                  ? "--new-journal: " + path + " exists already; sign with it (leave out --new-journal)"
                  : "cannot make the journal " + path + ": " + std::strerror(errno);
      return false;
    }
    created_ = true;
  } else {
    // Without Create, the journal must already exist, and a missing file gets its own explanation.
    fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0 && errno == ENOENT) {
      error = "no journal at " + path +
              ": without the journal these keys signed with, serials could be issued again. Name it with "
              "--journal FILE, or start a journal with --new-journal only when these keys never signed a list";
      return false;
    }
    if (fd_ < 0) {
      error = "cannot open the journal " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  // LOCK_NB fails at once instead of waiting for another run. On failure fd_ stays open until the
  // destructor closes it.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    error = "the journal " + path + " is held by another run of the tool; sign again when it has ended";
    return false;
  }
  std::string text;
  if (!ReadDescriptor(fd_, path, text, error)) return false;
  if (!ParseJournal(text, contents_, error)) {
    error = "the journal " + path + " is damaged: " + error + "; mend it by hand, nothing was signed";
    return false;
  }
  // Any existing text counts as having the header, so only a new or empty journal gets kHeader.
  hasHeader_ = !text.empty();
  return true;
}

bool JournalFile::Write(const std::string& lines, std::string& error) {
  // O_APPEND places each write at the end of the file. A short write counts as failure, and fsync
  // must succeed before callers update contents_.
  std::string text = (hasHeader_ ? std::string() : std::string(kHeader)) + lines;
  ssize_t written = ::write(fd_, text.data(), text.size());
  if (written != static_cast<ssize_t>(text.size()) || ::fsync(fd_) != 0) {
    error = "cannot append to the journal " + path_ + (written < 0 ? std::string(": ") + std::strerror(errno) : "");
    return false;
  }
  hasHeader_ = true;
  return true;
}

bool JournalFile::Append(const JournalEntry& entry, std::string& error) {
  if (!Write(FormatJournalLine(entry), error)) return false;
  // contents_ gains the entry only after it is on disk.
  contents_.entries.push_back(entry);
  return true;
}

bool JournalFile::AppendBindings(const std::string& lines, std::string& error) {
  if (lines.empty()) return true;
  if (!Write(lines, error)) return false;
  std::string unused;
  JournalContents added;
  // The written lines are parsed again to extend keys and roots. Entries among them are not added,
  // and lines that do not parse leave contents_ unchanged.
  if (ParseJournal(lines, added, unused)) {
    contents_.keys.insert(contents_.keys.end(), added.keys.begin(), added.keys.end());
    contents_.roots.insert(contents_.roots.end(), added.roots.begin(), added.roots.end());
  }
  return true;
}
