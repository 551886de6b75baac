#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/update/list/SignatureFormats.h"

// The publication journal: one line per signed list, appended by `sign` and never
// rewritten, kept beside the private key. Its newest serial is the floor of the next one,
// whatever a site folder restored from a backup holds, and `verify` holds a list against
// it. It is bound to what it signs under: the one key of a site without roots ("key"
// lines), or the chain of roots of a site with them ("root" lines: each root's version and
// the SHA-256 of its file, added as `sign` or `root rotate` first meet it).
//
//   # tarnpublish publication journal: serial, UTC time, SHA-256 of the signed list, site
//   key 6b17...f5
//   3 2026-12-13T14:05:09Z 5f2c...e1 /srv/zorvath/site/list.txt
//   root 1 0c1d...9a
//   root 2 77e0...12
//   4 2027-01-10T09:00:00Z 9b1a...04 /srv/zorvath/site/list.txt

struct JournalEntry {
  std::uint64_t serial = 0;
  std::string time;        // "YYYY-MM-DDTHH:MM:SSZ"
  std::string listSha256;  // 64 lowercase hex digits
  std::string site;        // the signed list's path; may hold blanks
};

struct JournalRoot {
  std::uint64_t version = 0;
  std::string sha256;  // of the root file, 64 lowercase hex digits
};

struct JournalContents {
  std::vector<JournalEntry> entries;
  std::vector<EcPoint> keys;
  std::vector<JournalRoot> roots;
  // Made before journals were bound (or never used): nothing says what it signs under.
  bool Unbound() const { return keys.empty() && roots.empty(); }
};

// Every line of a journal's text. Lines starting with "#" are comments; anything else that
// is not an entry or a binding, a last line without its line break among them, makes the
// whole journal unusable: a serial could hide in it.
bool ParseJournal(const std::string& text, JournalContents& journal, std::string& error);
bool ParseJournal(const std::string& text, std::vector<JournalEntry>& entries, std::string& error);
std::string FormatJournalLine(const JournalEntry& entry);
std::string FormatKeyBinding(const EcPoint& key);
std::string FormatRootBinding(const JournalRoot& root);
// The highest serial of the entries; 0 for none.
std::uint64_t NewestSerial(const std::vector<JournalEntry>& entries);
// The entry of `serial`, or null.
const JournalEntry* FindSerial(const std::vector<JournalEntry>& entries, std::uint64_t serial);
// The time now, UTC, as entries carry it.
std::string UtcTimeNow();

// A journal read whole; a missing file is an error.
bool ReadJournal(const std::string& path, JournalContents& journal, std::string& error);
bool ReadJournal(const std::string& path, std::vector<JournalEntry>& entries, std::string& error);

// The journal as `sign` and `root rotate` hold it: never through a symbolic link, and locked
// for the whole run so two runs never issue one serial twice. A missing journal is made
// (readable by its owner only) only when asked: signing without the journal of the keys
// would hand out serials again.
class JournalFile {
 public:
  enum class Missing { Refuse, Create };

  JournalFile() = default;
  ~JournalFile();
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  // With Create, the journal must not exist yet.
  bool Open(const std::string& path, Missing missing, std::string& error);
  const std::vector<JournalEntry>& Entries() const { return contents_.entries; }
  const JournalContents& Contents() const { return contents_; }
  bool Created() const { return created_; }
  // One write of one line at the end of the file, flushed to the disk before it returns.
  bool Append(const JournalEntry& entry, std::string& error);
  // Binding lines (FormatKeyBinding, FormatRootBinding), in one write.
  bool AppendBindings(const std::string& lines, std::string& error);

 private:
  bool Write(const std::string& lines, std::string& error);

  int fd_ = -1;
  std::string path_;
  JournalContents contents_;
  bool created_ = false;
  bool hasHeader_ = false;
};
