#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The publication journal: one line per signed list, appended by `sign` and never
// rewritten, kept beside the private key. Its newest serial is the floor of the next one,
// whatever a site folder restored from a backup holds, and `verify` holds a list against
// it.
//
//   # tarnpublish publication journal: serial, UTC time, SHA-256 of the signed list, site
//   3 2026-12-13T14:05:09Z 5f2c...e1 /srv/zorvath/site/list.txt

struct JournalEntry {
  std::uint64_t serial = 0;
  std::string time;        // "YYYY-MM-DDTHH:MM:SSZ"
  std::string listSha256;  // 64 lowercase hex digits
  std::string site;        // the signed list's path; may hold blanks
};

// Every entry of a journal's text. Lines starting with "#" are comments; anything else
// that is not an entry, a last line without its line break among them, makes the whole
// journal unusable: a serial could hide in it.
bool ParseJournal(const std::string& text, std::vector<JournalEntry>& entries, std::string& error);
std::string FormatJournalLine(const JournalEntry& entry);
// The highest serial of the entries; 0 for none.
std::uint64_t NewestSerial(const std::vector<JournalEntry>& entries);
// The entry of `serial`, or null.
const JournalEntry* FindSerial(const std::vector<JournalEntry>& entries, std::uint64_t serial);
// The time now, UTC, as entries carry it.
std::string UtcTimeNow();

// A journal read whole; a missing file is an error.
bool ReadJournal(const std::string& path, std::vector<JournalEntry>& entries, std::string& error);

// The journal as `sign` holds it: created when missing (readable by its owner only), never
// through a symbolic link, and locked for the whole signing so two runs never issue one
// serial twice.
class JournalFile {
 public:
  JournalFile() = default;
  ~JournalFile();
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  bool Open(const std::string& path, std::string& error);
  const std::vector<JournalEntry>& Entries() const { return entries_; }
  bool Created() const { return created_; }
  // One write of one line at the end of the file, flushed to the disk before it returns.
  bool Append(const JournalEntry& entry, std::string& error);

 private:
  int fd_ = -1;
  std::string path_;
  std::vector<JournalEntry> entries_;
  bool created_ = false;
  bool hasHeader_ = false;
};
