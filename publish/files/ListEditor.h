#pragma once

#include <string>
#include <vector>

// Edits an update list in place: keys are replaced where they stand, new keys go after the
// last entry of their section, new sections at the end, so the operator's own lines,
// comments and order survive. Lines end in CR LF, as the launcher's lists always have; a
// leading UTF-8 byte-order mark stays where it is.
class ListEditor {
 public:
  explicit ListEditor(const std::string& text);

  void Set(const std::string& section, const std::string& key, const std::string& value);
  // Drops the key's line; a missing key or section is left as it is.
  void Remove(const std::string& section, const std::string& key);
  // Drops the section, its header and every line up to the next one (its first appearance;
  // the one launchers read).
  void RemoveSection(const std::string& section);
  std::string Text() const;
  // Whether the launcher's reader finds every value set so far in Text(); false and the
  // first that reads otherwise (a layout the editor did not see as the reader does).
  bool ReadsBack(std::string& mismatch) const;

 private:
  struct Change {
    std::string section;
    std::string key;
    std::string value;
  };
  // Index of the section's header line, or -1.
  int FindSection(const std::string& section) const;

  std::string byteOrderMark_;
  std::vector<std::string> lines_;
  std::vector<Change> changes_;
};
