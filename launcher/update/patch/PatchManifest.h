#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/base/Sha256Digest.h"

// A patch package brings the files of one list entry from one tag to the next. It is a 7z
// archive whose first item is this manifest; then, in any order, one item per file it
// changes: the new file itself, stored under its own name (none for an empty file), or a
// patch, stored under the file's name plus kPatchItemSuffix. A patch is one zstd frame per segment of the new file,
// each made with a window of the old file as its prefix, so the launcher holds one window
// and one segment at a time, whatever the size of the file.
//
// The manifest is text, one line each, fields separated by one space, "\n" line ends:
//   ltpatch 1
//   whole <new size> <new sha256>  <path>
//   patch <new size> <new sha256> <old size> <old sha256> <segments> <path>
//   segment <size> <window offset> <window size> <frame size>     (that many, in file order)
//   end
// Sizes are decimal without leading zeros, digests 64 lowercase hex digits, paths UTF-8
// with "/" between parts, exactly as the archive stores the item names.

constexpr char kPatchManifestName[] = "~ltpatch.manifest";
constexpr char kPatchItemSuffix[] = ".ltpatch";

// Bounds that keep applying a patch within the 32-bit launcher's address space: the old
// file's window (mapped) and the new segment (a buffer) are held together, one segment at
// a time, beside the extractor's dictionary and the rest of the launcher.
constexpr std::uint64_t kPatchMaxSegmentBytes = 32u << 20;
constexpr std::uint64_t kPatchMaxWindowBytes = 160u << 20;
// A frame can reach back over its window and its own segment: the decoder's window limit.
constexpr unsigned kPatchMaxWindowLog = 28;
static_assert(kPatchMaxSegmentBytes + kPatchMaxWindowBytes <= (1u << kPatchMaxWindowLog), "window log");
constexpr std::size_t kPatchManifestMaxBytes = 16u << 20;
constexpr std::size_t kPatchMaxFiles = 200000;

struct PatchSegment {
  std::uint64_t offset = 0;  // in the new file
  std::uint64_t size = 0;
  std::uint64_t windowOffset = 0;  // in the old file
  std::uint64_t windowSize = 0;
  std::uint64_t frameOffset = 0;  // in the patch item
  std::uint64_t frameSize = 0;
};

enum class PatchMethod { Whole, Patch };

struct PatchFile {
  PatchMethod method = PatchMethod::Whole;
  std::string path;
  // The path below the game directory, parts separated by "\", as ItemRelativePath gives it.
  std::wstring relative;
  std::uint64_t newSize = 0;
  Sha256Digest newSha256{};
  // Patch only: the old file the segments refer to.
  std::uint64_t oldSize = 0;
  Sha256Digest oldSha256{};
  std::vector<PatchSegment> segments;

  // Whether an archive item carries the file: an empty file needs none, since an archiver
  // puts items without data ahead of all others, and the manifest must come first.
  bool HasItem() const { return method == PatchMethod::Patch || newSize != 0; }
  // The archive item that carries the file: its path, or its patch.
  std::string ItemName() const;
  // What that item holds: the new file's bytes, or its frames.
  std::uint64_t ItemSize() const;
};

struct PatchManifest {
  std::vector<PatchFile> files;
};

// Reads a manifest, refusing anything that is not exactly the format above or breaks its
// bounds: a segment larger than kPatchMaxSegmentBytes or with a window over
// kPatchMaxWindowBytes or outside the old file, segments that do not cover the new file in
// order, a frame larger than its segment could ever need, a path that the item-path rules
// refuse (GamePackagePath: one that leaves the game folder, or names the launcher's own files),
// two files (or items) of one name (letter case aside), the manifest's own name. `error` says
// which line and why.
bool ParsePatchManifest(const char* data, std::size_t size, PatchManifest& manifest, std::string& error);
// Offsets are not written: they follow from the sizes.
std::string FormatPatchManifest(const PatchManifest& manifest);

// The most a zstd frame of `segmentSize` bytes needs (zstd's own bound).
std::uint64_t PatchFrameBound(std::uint64_t segmentSize);
