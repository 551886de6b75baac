#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "launcher/base/KeyValueLines.h"

// The update list read from its bytes the way the profile-file functions read it, for code
// that must judge exactly the bytes it holds (the signature check, the publishing tool):
// section names and keys compare without regard to case, the first section of a name and
// the first key within it win, values are trimmed and lose one pair of enclosing quotes,
// lines beginning with ";" are comments, and a leading UTF-8 byte-order mark is skipped.
class UpdateListText {
 public:
  UpdateListText() = default;
  UpdateListText(const char* data, std::size_t size);
  explicit UpdateListText(const std::string& text) : UpdateListText(text.data(), text.size()) {}

  bool HasSection(const std::string& section) const;
  // Section names in file order, as written.
  std::vector<std::string> SectionNames() const;
  // The section's key-value lines in file order (comments dropped); empty when missing.
  const TextLines& SectionLines(const std::string& section) const;
  // True and the value when the section holds the key; a miss leaves `value` alone.
  bool FindValue(const std::string& section, const std::string& key, std::string& value) const;
  // The value, or empty when the key is missing.
  std::string Value(const std::string& section, const std::string& key) const;
  // Values of a numbered section "0", "1", ...: the list ends at the first missing or empty
  // key, so entries after a gap are never seen.
  std::vector<std::string> NumberedValues(const std::string& section) const;

 private:
  struct Section {
    std::string name;
    TextLines lines;
  };
  const Section* Find(const std::string& section) const;

  std::vector<Section> sections_;
};

// A value as the profile functions hand it out: one pair of matching enclosing quotes
// (double or single) removed.
std::string UnquoteProfileValue(const std::string& value);
