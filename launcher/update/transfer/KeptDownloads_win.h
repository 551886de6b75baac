#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "launcher/update/transfer/DownloadInfo.h"

struct DownloadItem;

// Downloads kept on disk across attempts and launcher runs. A target T has its part
// T.ltpart while it comes and T.ltinfo saying what began the part, or, once the whole file
// was checked, its digest. Paths are ANSI; the files are reached in the long-path form, so
// a target near the path limit still has its part and info.

// The part file of a target.
std::string PartPathOf(const std::string& target);
// Reads T.ltinfo; false when there is none worth reading.
bool ReadDownloadInfo(const std::string& target, DownloadInfo& info);
bool WriteDownloadInfo(const std::string& target, const DownloadInfo& info);
// Deletes T.ltinfo: the part can then not be resumed by a later run.
void RemoveDownloadInfo(const std::string& target);
// Deletes T.ltpart and T.ltinfo (and T itself when `whole`).
void ForgetDownload(const std::string& target, bool whole);
// A file's size; -1 when it is not there.
std::int64_t FileSizeOf(const std::string& path);

// What an earlier attempt or run kept for the item: a part to resume (received, size,
// validator) or a checked whole file (wholeKept). Anything kept that does not fit the item
// (another address, size or digest; a part longer than its file) is deleted. The bytes
// found; 0 when none.
std::int64_t LookUpKeptDownload(DownloadItem& item);

// The bytes already on disk for a download of `url` into `target`, as the look-up would find
// them (nothing is deleted).
std::int64_t KeptDownloadBytes(const std::string& target, const std::string& url, std::int64_t declaredSize,
                               const std::uint8_t* expectedSha256);

// In `folder` (ending in "\"): the parts of downloads that were stopped, with their infos;
// whole files stay.
void RemovePartialDownloads(const std::string& folder);
// In `folder`: every download whose target's file name is not in `keep`, whole or not.
void RemoveDownloadsExcept(const std::string& folder, const std::set<std::string>& keep);
