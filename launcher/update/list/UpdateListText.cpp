#include "launcher/update/list/UpdateListText.h"

#include <algorithm>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

const TextLines& NoLines() {
  static const TextLines empty;
  return empty;
}

}  // namespace

std::string UnquoteProfileValue(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

UpdateListText::UpdateListText(const char* data, std::size_t size) {
  // A UTF-8 byte-order mark is not part of the first line: editors put one before the
  // first section header, and the profile functions skip it.
  static const char kUtf8Bom[] = "\xEF\xBB\xBF";
  if (size >= 3 && std::equal(kUtf8Bom, kUtf8Bom + 3, data)) {
    data += 3;
    size -= 3;
  }
  TextLines lines;
  AppendTextLines(data, size, lines);
  Section* current = nullptr;  // keys before the first section belong to none
  for (const std::string& raw : lines) {
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      std::size_t close = line.rfind(']');
      std::string name = Trim(line.substr(1, close == std::string::npos || close == 0 ? std::string::npos : close - 1));
      sections_.push_back(Section{name, {}});
      current = &sections_.back();
      continue;
    }
    if (current != nullptr) current->lines.push_back(line);
  }
}

const UpdateListText::Section* UpdateListText::Find(const std::string& section) const {
  for (const Section& s : sections_) {
    if (EqualsIgnoreCaseMultiByte(s.name, section)) return &s;
  }
  return nullptr;
}

bool UpdateListText::HasSection(const std::string& section) const { return Find(section) != nullptr; }

std::vector<std::string> UpdateListText::SectionNames() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

const TextLines& UpdateListText::SectionLines(const std::string& section) const {
  const Section* s = Find(section);
  return s != nullptr ? s->lines : NoLines();
}

bool UpdateListText::FindValue(const std::string& section, const std::string& key, std::string& value) const {
  std::string found;
  if (!FindKeyValue(SectionLines(section), key, found)) return false;
  value = UnquoteProfileValue(found);
  return true;
}

std::string UpdateListText::Value(const std::string& section, const std::string& key) const {
  std::string value;
  FindValue(section, key, value);
  return value;
}

std::vector<std::string> UpdateListText::NumberedValues(const std::string& section) const {
  std::vector<std::string> values;
  for (int n = 0;; ++n) {
    std::string value = Value(section, std::to_string(n));
    if (value.empty()) break;
    values.push_back(value);
  }
  return values;
}
