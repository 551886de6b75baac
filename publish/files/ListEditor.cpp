/*
 * Splits an update list into lines once, setting a leading UTF-8 byte-order mark aside, and then
 * edits that line vector in place. Set, Remove and RemoveSection find a section by its first
 * header and scan the lines that follow it up to the next header. Set also records each section,
 * key and value in changes_, keeping one record per pair, and RemoveSection prunes those records.
 * ReadsBack parses Text() with UpdateListText and checks each recorded value against what that
 * reader finds.
 */
#include "publish/files/ListEditor.h"

#include "launcher/base/KeyValueLines.h"
#include "launcher/update/list/UpdateListText.h"

namespace {

// Trims only spaces and tabs, so " \tk=v " gives "k=v" and a line of blanks gives "".
std::string Trimmed(const std::string& line) {
  std::size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  std::size_t end = line.find_last_not_of(" \t");
  return line.substr(begin, end - begin + 1);
}

// Any line whose first non-blank character is '[' counts as a header, whatever follows.
bool IsHeader(const std::string& line) {
  std::string t = Trimmed(line);
  return !t.empty() && t[0] == '[';
}

// Returns the trimmed text between the '[' and the last ']', so "[ Files ]" gives "Files"; with no
// ']' it returns everything after the '['.
std::string HeaderName(const std::string& line) {
  std::string t = Trimmed(line);
  std::size_t close = t.rfind(']');
  return Trimmed(t.substr(1, close == std::string::npos || close == 0 ? std::string::npos : close - 1));
}

}  // namespace

// CR, LF and CR LF each end a line, and a CR LF pair ends only one, so "a\r\n\r\nb" gives "a", "",
// "b"; empty text gives no lines.
ListEditor::ListEditor(const std::string& text) {
  static const char kUtf8Bom[] = "\xEF\xBB\xBF";
  std::size_t start = 0;
  if (text.compare(0, 3, kUtf8Bom) == 0) {
    byteOrderMark_ = kUtf8Bom;
    start = 3;
  }
  std::string current;
  for (std::size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines_.push_back(current);
      current.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current.push_back(c);
    }
  }
  // A last line without a break is kept, but text that ends in a break gains no empty last line.
  if (!current.empty()) lines_.push_back(current);
}

// Returns the first matching header, so a later duplicate section is never edited.
int ListEditor::FindSection(const std::string& section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (IsHeader(lines_[i]) && EqualsIgnoreCaseMultiByte(HeaderName(lines_[i]), section)) return static_cast<int>(i);
  }
  return -1;
}

// The pair is recorded before the edit so that ReadsBack checks it; a repeated pair only updates
// the one existing record.
void ListEditor::Set(const std::string& section, const std::string& key, const std::string& value) {
  bool known = false;
  for (Change& change : changes_) {
    if (EqualsIgnoreCaseMultiByte(change.section, section) && EqualsIgnoreCaseMultiByte(change.key, key)) {
      change.value = value;
      known = true;
    }
  }
  if (!known) changes_.push_back({section, key, value});
  const std::string line = key + "=" + value;
  int header = FindSection(section);
  if (header < 0) {
    // A blank line separates the new section from non-blank text before it.
    if (!lines_.empty() && !Trimmed(lines_.back()).empty()) lines_.push_back("");
    lines_.push_back("[" + section + "]");
    lines_.push_back(line);
    return;
  }
  // Starts at the header, so a section with no entries gets the key directly below its header.
  // Blank and ';' lines do not move the insertion point. For "[A]", "x=1", "", "; note", "[B]" the
  // new line lands at index 2, after "x=1".
  std::size_t lastEntry = static_cast<std::size_t>(header);
  for (std::size_t i = header + 1; i < lines_.size() && !IsHeader(lines_[i]); ++i) {
    std::string t = Trimmed(lines_[i]);
    if (t.empty() || t[0] == ';') continue;
    std::string k, v;
    if (SplitKeyValue(t, k, v) && EqualsIgnoreCaseMultiByte(k, key)) {
      // Only the first line with a matching key is replaced, and it is rewritten whole as
      // key=value.
      lines_[i] = line;
      return;
    }
    lastEntry = i;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastEntry) + 1, line);
}

// Removes only the first matching key line of the first such section; changes_ is left as it is.
void ListEditor::Remove(const std::string& section, const std::string& key) {
  int header = FindSection(section);
  if (header < 0) return;
  for (std::size_t i = header + 1; i < lines_.size() && !IsHeader(lines_[i]); ++i) {
    std::string t = Trimmed(lines_[i]);
    std::string k, v;
    if (!t.empty() && t[0] != ';' && SplitKeyValue(t, k, v) && EqualsIgnoreCaseMultiByte(k, key)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// Erases the header and every line up to the next header, including trailing blank and comment
// lines. Records for the section are then dropped so ReadsBack no longer expects them.
void ListEditor::RemoveSection(const std::string& section) {
  int header = FindSection(section);
  if (header < 0) return;
  std::size_t end = static_cast<std::size_t>(header) + 1;
  while (end < lines_.size() && !IsHeader(lines_[end])) ++end;
  lines_.erase(lines_.begin() + header, lines_.begin() + static_cast<std::ptrdiff_t>(end));
  std::vector<Change> kept;
  for (const Change& change : changes_) {
    if (!EqualsIgnoreCaseMultiByte(change.section, section)) kept.push_back(change);
  }
  changes_.swap(kept);
}

// Every line, the last included, ends in CR LF.
std::string ListEditor::Text() const {
  std::string text = byteOrderMark_;
  for (const std::string& line : lines_) text += line + "\r\n";
  return text;
}

// Stops at the first record that is missing or differs, and reports it as "[section] key=value"
// with the value that was expected.
bool ListEditor::ReadsBack(std::string& mismatch) const {
  UpdateListText list(Text());
  for (const Change& change : changes_) {
    std::string found;
    if (!list.FindValue(change.section, change.key, found) || found != change.value) {
      mismatch = "[" + change.section + "] " + change.key + "=" + change.value;
      return false;
    }
  }
  return true;
}
