#pragma once

#include <string>

// The staging ledger (kStagingLedgerName in the game directory's staging folder) lists the
// staging folders an extraction made on other volumes, so that a later start removes what a
// killed run left there. It is a file anyone who can write the game directory can write, so
// a line is taken only when it names what the launcher itself would have made: a staging
// folder below the game directory, reached through the game directory's own path (a folder
// of the game linked to another disk), in plain drive form. A line naming any other place
// (another drive, a share, a device, the long-path form, a "." or ".." part) is ignored:
// otherwise the launcher could be made to empty a folder elsewhere, or to authenticate to a
// remote host.

// Whether `line` names a staging folder the launcher may have made below `gameDirectory`
// (a full drive path, with or without its closing "\"); `folder` is then that folder without
// its closing "\". Names compare without regard to the case of ASCII letters.
bool AcceptLedgerLine(const std::wstring& line, const std::wstring& gameDirectory, std::wstring& folder);
