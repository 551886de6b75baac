#pragma once

#include <atomic>

#include "launcher/archive/ExtractionFailure.h"

// What became of a patch package, so that the update knows whether to fall back to the
// entry's full package.
enum class PatchOutcome {
  Applied,         // every file it names is in place, byte for byte the new tag's
  OldFilesDiffer,  // a file to patch is missing or not the one the patch was made from; nothing written
  Damaged,         // the package is not what its manifest says, or no patch package; none of it in place
  Failed,          // the system refused (disk full, a file in use, no memory...): `failure` says what
};

// Brings the files of the game directory that the patch package at `archivePath` names to
// their new bytes (see PatchManifest.h for the package). Each new file is rebuilt in the
// staging folder of the game directory, on its volume, one segment at a time with only that
// segment's window of the old file mapped, read-only, and must match the manifest's hash;
// meanwhile every old file to patch is checked against its size and SHA-256 on a thread of
// its own. Only when every old file passed and every new file is staged and checked are
// they moved over their destinations, as extracted files are. A move that fails (a file in use) can leave some files
// new and others old, never one half-written: the full package then brings them all to the new tag. Safe to call from
// any thread. When `stop` is given and becomes true, the run ends before its next piece with Failed (failure kind
// Stopped) and nothing of it in place.
PatchOutcome ApplyPatchPackage(const char* archivePath, const char* gameDirectory, ExtractionFailure& failure,
                               const std::atomic<bool>* stop = nullptr);

const char* PatchOutcomeName(PatchOutcome outcome);
