#include "launcher/base/LauncherFiles.h"

#include <vector>

#include "launcher/base/KeyValueLines.h"
#include "launcher/base/TemporaryNames.h"

namespace {

// A name's characters: ASCII as themselves, anything else (a UTF-16 unit, a double-byte
// character of code page 936) as a value no ASCII letter folds to.
using Part = std::vector<unsigned long>;
constexpr unsigned long kDoubleByte = 0x10000;

struct OwnName {
  const char* name;
  bool folder;  // everything inside counts too
};
const OwnName kOwnNames[] = {
    {kInstalledLauncherName, false}, {kLauncherSettingsName, false}, {kLauncherDataFolder, true},
    {kDownloadFolder, true},         {kExtractStagingFolder, true},
};

unsigned long Folded(unsigned long c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

void DropTrailingDotsAndBlanks(Part& part) {
  while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
}

bool SameText(const Part& part, std::size_t from, std::size_t count, const std::string& name, std::size_t nameFrom) {
  if (from + count > part.size() || nameFrom + count > name.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (Folded(part[from + i]) != Folded(static_cast<unsigned char>(name[nameFrom + i]))) return false;
  }
  return true;
}

// A short name's leading character for the long name's `c`: itself, or "_" where a scheme
// takes `c` for one a short name may not hold (Wine does so with "~").
bool LeadsLike(unsigned long shortChar, char c) {
  const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return Folded(shortChar) == Folded(static_cast<unsigned char>(c)) || (shortChar == '_' && !alphanumeric);
}

// Every scheme that makes short names (Windows' own, its hashed form, Wine's) keeps the long
// name's first two characters, puts a "~" after them and keeps the first three characters of
// its extension; a part of 8.3 shape that does so could be the short name of `name`.
bool CouldBeShortNameOf(const Part& part, const std::string& name) {
  std::size_t dot = part.size();
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '.') continue;
    if (dot != part.size()) return false;  // a second dot: no 8.3 name
    dot = i;
  }
  const std::size_t baseLength = dot;
  const std::size_t extLength = dot == part.size() ? 0 : part.size() - dot - 1;
  if (baseLength < 3 || baseLength > 8 || extLength > 3) return false;
  bool tilde = false;
  for (std::size_t i = 2; i < baseLength; ++i) tilde = tilde || part[i] == '~';
  if (!tilde || name.size() < 2 || !LeadsLike(part[0], name[0]) || !LeadsLike(part[1], name[1])) return false;
  const std::size_t nameDot = name.rfind('.');
  const std::string ext = nameDot == std::string::npos ? std::string() : name.substr(nameDot + 1, 3);
  return extLength == ext.size() && (extLength == 0 || SameText(part, dot + 1, extLength, ext, 0));
}

bool NamesOwn(const Part& part, const OwnName& own) {
  const std::string name = own.name;
  return (part.size() == name.size() && SameText(part, 0, part.size(), name, 0)) || CouldBeShortNameOf(part, name);
}

bool IsOwned(std::vector<Part>& parts) {
  for (Part& part : parts) DropTrailingDotsAndBlanks(part);
  for (const OwnName& own : kOwnNames) {
    if (NamesOwn(parts[0], own) && (own.folder || parts.size() == 1)) return true;
  }
  return false;
}

bool IsSeparator(unsigned long c) { return c == '\\' || c == '/'; }

}  // namespace

bool IsLauncherOwnedPath(const std::wstring& relative) {
  std::vector<Part> parts(1);
  for (wchar_t c : relative) {
    unsigned long unit = static_cast<unsigned long>(c);
    if (IsSeparator(unit)) {
      parts.emplace_back();
    } else {
      parts.back().push_back(unit < 0x80 ? unit : kDoubleByte + unit);
    }
  }
  return IsOwned(parts);
}

bool IsLauncherOwnedPath(const std::string& relativeAnsi) {
  std::vector<Part> parts(1);
  for (std::size_t i = 0; i < relativeAnsi.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(relativeAnsi[i]);
    if (IsLeadByte936(c) && i + 1 < relativeAnsi.size()) {
      parts.back().push_back(kDoubleByte + (c << 8 | static_cast<unsigned char>(relativeAnsi[++i])));
    } else if (IsSeparator(c)) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c < 0x80 ? c : kDoubleByte + c);
    }
  }
  return IsOwned(parts);
}
