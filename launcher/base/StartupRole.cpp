/*
 * Decides the launcher's startup role from its arguments and file name, using ASCII-only case
 * folding.
 */
#include "launcher/base/StartupRole.h"

bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Only A to Z fold; bytes from 0x80 up must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool IsSelfUpdateStage(const std::vector<std::string>& arguments, const std::string& ownFileName) {
  // Only the count of arguments matters here; the single argument's text is not looked at.
  return arguments.size() == 1 && EqualsIgnoreAsciiCase(ownFileName, kSelfUpdateFileName);
}

bool HasUrlOverride(const std::vector<std::string>& arguments) {
  // The address in arguments[1] is accepted as it stands.
  return arguments.size() == 2 && EqualsIgnoreAsciiCase(arguments[0], "-url");
}
