#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "launcher/base/Sha256Digest.h"

struct DownloadItem;

// Downloads kept on disk across attempts and launcher runs (their parts and sidecars, see
// PartFile_win.h): found again for a new item, counted for the room a batch needs, and cleared
// from the download folder.

// Whole files this process downloaded and checked itself: found again in this run, they are
// held to the digest it saw, which nobody could have put there, where the list gives none.
void RememberWholeDownload(const std::string& target, const Sha256Digest& digest);

// What an earlier attempt or run kept for the item: a part to resume (received, size,
// validator) or a checked whole file (wholeKept, with the digest it must have in wholeDigest). Anything kept that does
// not fit the item (another size or digest; a part longer than its file) is deleted. The bytes found; 0 when none.
std::int64_t LookUpKeptDownload(DownloadItem& item);

// The bytes already on disk for a download into `target`, as the look-up would find them
// (nothing is deleted).
std::int64_t KeptDownloadBytes(const std::string& target, std::int64_t declaredSize,
                               const Sha256Digest* expectedSha256);

// In `folder` (ending in "\"): the parts of downloads that were stopped, with their sidecars;
// whole files stay. Both leave a folder that is a link untouched.
void RemovePartialDownloads(const std::string& folder);
// In `folder`: every download whose target's file name is not in `keep`, whole or not.
void RemoveDownloadsExcept(const std::string& folder, const std::set<std::string>& keep);
