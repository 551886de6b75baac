#pragma once

#include <string>
#include <vector>

// Edits an update list in place: keys are replaced where they stand, new keys go after the
// last entry of their section, new sections at the end, so the operator's own lines,
// comments and order survive. Lines end in CR LF, as the launcher's lists always have.
class ListEditor {
 public:
  explicit ListEditor(const std::string& text);

  void Set(const std::string& section, const std::string& key, const std::string& value);
  // Drops the key's line; a missing key or section is left as it is.
  void Remove(const std::string& section, const std::string& key);
  std::string Text() const;

 private:
  // Index of the section's header line, or -1.
  int FindSection(const std::string& section) const;

  std::vector<std::string> lines_;
};
