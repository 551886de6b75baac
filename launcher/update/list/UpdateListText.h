#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "launcher/base/KeyValueLines.h"

// The update list read from its bytes, once, the way the profile-file functions read an INI
// file, so a list means the same to every launcher and to the operator's tool:
// - lines end at any run of CR and LF; blanks (tab, LF, VT, FF, CR, space and ^Z) around a
//   line, a section name, a key and a value do not count;
// - "[name]" (up to the line's last "]") starts a section; a line of "[" without "]" is a key;
// - a key is the text before the first "=" (a line without "=" is a key without a value);
//   lines beginning with ";" are comments (keys nobody asks for);
// - section names and keys compare without regard to the case of ASCII letters; the first
//   section of a name wins whole, and the first key of a name within it, valued or not;
// - a value loses one pair of matching enclosing quotes and is cut as a 1024-byte buffer cuts
//   it (at most 1023 characters, then 1023 bytes);
// - text after a NUL in a name or value does not count.
// Text is bytes in the ANSI code page 936; a leading UTF-8 byte-order mark is skipped. (The
// launcher first turns a list in UTF-8 or UTF-16 into the ANSI code page as the system does,
// see ProfileText_win.h.)
class UpdateListText {
 public:
  // What GetPrivateProfileStringA hands out into a buffer of this size.
  static constexpr std::size_t kValueBufferSize = 1024;

  UpdateListText() = default;
  UpdateListText(const char* data, std::size_t size);
  explicit UpdateListText(const std::string& text) : UpdateListText(text.data(), text.size()) {}

  bool HasSection(const std::string& section) const;
  // Section names in file order, as written (trimmed); nameless sections left out.
  std::vector<std::string> SectionNames() const;
  // A section's entries as a whole-section read hands them out: "key=value" with the value as
  // written (quotes kept), or "key" for a line without "=", in file order, comments dropped.
  // With `bufferSize` (not 0) only what that buffer holds: the launcher reads [Versions] so.
  // Unlike the other questions, the name asked for is taken with its blanks.
  TextLines SectionLines(const std::string& section, std::size_t bufferSize = 0) const;
  // True and the value when the section holds the key with "="; otherwise false and
  // `value` left alone.
  bool FindValue(const std::string& section, const std::string& key, std::string& value) const;
  // The value, or empty when the key is missing.
  std::string Value(const std::string& section, const std::string& key) const;
  // Values of a numbered section "0", "1", ...: the list ends at the first missing or empty
  // key, so entries after a gap are never seen.
  std::vector<std::string> NumberedValues(const std::string& section) const;

 private:
  struct Key {
    std::string name;
    bool hasValue = false;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Key> keys;
  };
  // The first section of exactly this name, but for the case of ASCII letters.
  const Section* Find(const std::string& name) const;

  // The first section holds the keys before any header; it has no name.
  std::vector<Section> sections_;
};
