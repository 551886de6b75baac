#include "launcher/update/list/UpdateListText.h"

#include <algorithm>

namespace {

// The characters the profile functions take for blanks; none of them is ever the second
// byte of a double-byte character, so blanks can be found byte by byte.
bool IsProfileBlank(char c) { return (c >= 0x09 && c <= 0x0d) || c == 0x1a || c == ' '; }

void Trim(const char*& begin, const char*& end) {
  while (begin < end && IsProfileBlank(*begin)) ++begin;
  while (end > begin && IsProfileBlank(end[-1])) --end;
}

std::string Trimmed(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  Trim(begin, end);
  return std::string(begin, end);
}

// Names and values end at a NUL, as C strings do.
std::string UpToNul(const char* begin, const char* end) { return std::string(begin, std::find(begin, end, '\0')); }

std::size_t CharacterWidth(const std::string& text, std::size_t at) {
  return IsLeadByte936(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// The last "]" of a line that is a character of its own (not the second byte of one).
const char* LastClosingBracket(const char* begin, const char* end) {
  const char* found = nullptr;
  for (const char* p = begin; p < end;) {
    bool wide = IsLeadByte936(static_cast<unsigned char>(*p)) && p + 1 < end;
    if (!wide && *p == ']') found = p;
    p += wide ? 2 : 1;
  }
  return found;
}

// What a value buffer of `bufferSize` receives: one pair of matching enclosing quotes
// dropped, at most bufferSize - 1 characters copied (a quoted value is cut one character
// shorter when the buffer would hold it but for its closing quote), then the whole
// characters of those that fit in bufferSize - 1 bytes.
std::string CopiedValue(const std::string& value, std::size_t bufferSize) {
  if (value.empty()) return value;
  std::vector<std::size_t> starts;  // where each character begins
  for (std::size_t i = 0; i < value.size(); i += CharacterWidth(value, i)) starts.push_back(i);
  std::size_t first = 0;
  std::size_t count = starts.size();
  bool quoted = count >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0];
  if (quoted) {
    first = 1;
    --count;
  }
  std::size_t copied = std::min(count, bufferSize - 1);
  if (quoted && bufferSize >= count && copied > 0) --copied;
  auto endOf = [&](std::size_t n) { return n < starts.size() ? starts[n] : value.size(); };
  const std::size_t begin = starts[first];
  std::size_t last = first + copied;  // one past the last character copied
  while (endOf(last) - begin > bufferSize - 1) --last;
  return value.substr(begin, endOf(last) - begin);
}

}  // namespace

UpdateListText::UpdateListText(const char* data, std::size_t size) {
  static const char kUtf8Bom[] = "\xEF\xBB\xBF";
  if (size >= 3 && std::equal(kUtf8Bom, kUtf8Bom + 3, data)) {
    data += 3;
    size -= 3;
  }
  sections_.emplace_back();
  const Key* previous = nullptr;
  const char* end = data + size;
  for (const char* next = data; next < end;) {
    const char* begin = next;
    while (next < end && *next != '\r' && *next != '\n') ++next;
    const char* lineEnd = next;
    while (next < end && (*next == '\r' || *next == '\n')) ++next;
    Trim(begin, lineEnd);
    if (begin == lineEnd) continue;
    if (*begin == '[') {
      if (const char* close = LastClosingBracket(begin, lineEnd)) {
        const char* nameBegin = begin + 1;
        const char* nameEnd = close;
        Trim(nameBegin, nameEnd);
        sections_.push_back(Section{UpToNul(nameBegin, nameEnd), {}});
        previous = nullptr;
        continue;
      }
    }
    Key key;
    const char* nameEnd = std::find(begin, lineEnd, '=');
    if (nameEnd < lineEnd) {
      const char* valueBegin = nameEnd + 1;
      while (nameEnd > begin && IsProfileBlank(nameEnd[-1])) --nameEnd;
      while (valueBegin < lineEnd && IsProfileBlank(*valueBegin)) ++valueBegin;
      key.hasValue = true;
      key.value = UpToNul(valueBegin, lineEnd);
    }
    key.name = UpToNul(begin, nameEnd);
    // Of lines that name no key, only the first in a row is kept.
    if (nameEnd == begin && previous != nullptr && previous->name.empty()) continue;
    sections_.back().keys.push_back(key);
    previous = &sections_.back().keys.back();
  }
}

const UpdateListText::Section* UpdateListText::Find(const std::string& name) const {
  for (const Section& s : sections_) {
    if (EqualsIgnoreCaseMultiByte(s.name, name)) return &s;
  }
  return nullptr;
}

bool UpdateListText::HasSection(const std::string& section) const { return Find(Trimmed(section)) != nullptr; }

std::vector<std::string> UpdateListText::SectionNames() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) {
    if (!s.name.empty()) names.push_back(s.name);
  }
  return names;
}

TextLines UpdateListText::SectionLines(const std::string& section, std::size_t bufferSize) const {
  TextLines lines;
  const Section* s = Find(section);
  if (s == nullptr) return lines;
  std::size_t used = 0;  // bytes of the entries and their terminators so far
  for (const Key& key : s->keys) {
    if (key.name.empty() && !key.hasValue) continue;
    if (!key.name.empty() && key.name[0] == ';') continue;
    std::string line = key.hasValue ? key.name + "=" + key.value : key.name;
    used += line.size() + 1;
    lines.push_back(line);
  }
  // The entries, each with its terminator, and a final one must fit entirely: otherwise
  // the buffer gets what fits of them but for its last two bytes.
  if (bufferSize == 0 || used + 1 < bufferSize) return lines;
  std::size_t room = bufferSize - 2;
  TextLines fitting;
  for (const std::string& line : lines) {
    if (room == 0) break;
    std::string part = line.substr(0, std::min(line.size(), room));
    room -= part.size();
    if (room > 0) --room;
    if (!part.empty()) fitting.push_back(part);
  }
  return fitting;
}

bool UpdateListText::FindValue(const std::string& section, const std::string& key, std::string& value) const {
  const Section* s = Find(Trimmed(section));
  if (s == nullptr) return false;
  const std::string name = Trimmed(key);
  for (const Key& k : s->keys) {
    if (!EqualsIgnoreCaseMultiByte(k.name, name)) continue;
    // The first key of the name answers, even one without a value.
    if (!k.hasValue) return false;
    value = CopiedValue(k.value, kValueBufferSize);
    return true;
  }
  return false;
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
