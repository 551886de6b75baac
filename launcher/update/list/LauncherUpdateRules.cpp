/*
 * Decides whether the list offers a newer launcher. It compares version texts character by
 * character under code page 936, then checks that the offered package address is one the launcher
 * fetches.
 */
#include "launcher/update/list/LauncherUpdateRules.h"

#include "launcher/base/KeyValueLines.h"
#include "launcher/base/LauncherVersion.h"
#include "launcher/update/list/ClientUpdatePlan.h"

namespace {

unsigned NextCharacter(const unsigned char*& p) {
  unsigned c = *p++;
  if (IsLeadByte936(static_cast<unsigned char>(c))) {
    // p is not moved past the NUL. The lone lead byte reads as 0, so the caller stops there as at
    // the text's end.
    if (*p == '\0') return 0;
    // A lead byte is at least 0x81, so a double-byte character becomes a value of 0x8100 or more
    // and sorts after every single-byte character.
    c = (c << 8) | *p++;
  }
  return c;
}

}  // namespace

int CompareMultiByteText(const char* a, const char* b) {
  const auto* p = reinterpret_cast<const unsigned char*>(a);
  const auto* q = reinterpret_cast<const unsigned char*>(b);
  for (;;) {
    unsigned c1 = NextCharacter(p);
    unsigned c2 = NextCharacter(q);
    if (c1 != c2) return c1 > c2 ? 1 : -1;
    // Example: "2.6.1" against "2.6" first differs at '.' against the end (0), so the result is
    // positive.
    if (c1 == 0) return 0;
  }
}

bool IsNewerLauncherVersion(const std::string& listVersion) {
  // An empty version never asks for an update.
  return !listVersion.empty() && CompareMultiByteText(listVersion.c_str(), kLauncherVersion) > 0;
}

bool PlanLauncherUpdate(const std::string& listVersion, const std::string& packageUrl, std::string& packageName) {
  if (!IsNewerLauncherVersion(listVersion) || packageUrl.empty()) return false;
  return PackageShownName(packageUrl, packageName);
}
