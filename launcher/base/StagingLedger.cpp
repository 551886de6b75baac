#include "launcher/base/StagingLedger.h"

#include "launcher/base/ItemPaths.h"
#include "launcher/base/TemporaryNames.h"

namespace {

wchar_t FoldedAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool StartsWithIgnoringAsciiCase(const std::wstring& text, const std::wstring& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (FoldedAscii(text[i]) != FoldedAscii(prefix[i])) return false;
  }
  return true;
}

// "X:\" with a letter: the only root a line may begin with.
bool IsDriveRoot(const std::wstring& path) {
  return path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
         path[1] == L':' && path[2] == L'\\';
}

}  // namespace

bool AcceptLedgerLine(const std::wstring& line, const std::wstring& gameDirectory, std::wstring& folder) {
  std::wstring game = gameDirectory;
  if (game.empty() || game.back() != L'\\') game += L'\\';
  if (!IsDriveRoot(game) || !IsDriveRoot(line) || !StartsWithIgnoringAsciiCase(line, game)) return false;
  // What follows the game directory: folders of the game, then the staging folder's name.
  std::wstring below = line.substr(game.size());
  const std::wstring ending =
      L"\\" + std::wstring(kExtractStagingFolder, kExtractStagingFolder + sizeof kExtractStagingFolder - 1) + L"\\";
  if (below.size() <= ending.size() ||
      !StartsWithIgnoringAsciiCase(below.substr(below.size() - ending.size()), ending)) {
    return false;
  }
  // The folders between must be plain names: nothing that leads back up or out.
  std::wstring relative;
  if (!ItemRelativePath(below.substr(0, below.size() - 1), std::wstring(), relative) ||
      relative != below.substr(0, below.size() - 1)) {
    return false;
  }
  folder = line.substr(0, line.size() - 1);
  return true;
}
