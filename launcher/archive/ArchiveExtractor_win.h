#pragma once

#include <atomic>

#include "launcher/archive/ExtractionFailure.h"

// Unpacks the 7z archive at archivePath below targetDirectory (created as needed; with or
// without a trailing "\"; absent means the current folder). The whole archive is checked
// first (its coders, every item name and destination): a package that cannot be installed
// creates nothing. Items then go in archive order, each folder decoded as a stream; the
// first failure ends the run with false and leaves the items extracted before it. A file
// that may replace another is written in a staging folder "~ltunpack" on its destination's
// volume (the target's own, or the topmost folder of the target on another volume) and only
// moved over its destination once whole and checked; a file in a folder this run created is
// written under its own name and deleted unless whole and checked. The staging folders are
// gone when the call returns.
// Safe to call from any thread.
bool ExtractArchive(const char* archivePath, const char* targetDirectory);

// The same, telling why it failed (kind None on success). When `stop` is given and becomes
// true, the run ends (kind Stopped) before the next file and between pieces of one, within
// about a megabyte of work: the file being written is dropped, and so are those decoded but
// not yet written; the ones in place stay.
bool ExtractArchive(const char* archivePath, const char* targetDirectory, ExtractionFailure& failure,
                    const std::atomic<bool>* stop = nullptr);
