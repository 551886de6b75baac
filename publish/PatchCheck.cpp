/*
 * Checks a patch package by rebuilding the new files from the old folder the way the launcher
 * would. The archive's item list is read first, the archive is unpacked into a scratch folder
 * beside the output, and the manifest is parsed with the launcher's parser. The item set is then
 * matched against the manifest in both directions. Each manifest file is rebuilt by Rebuild,
 * stopping at the first fault; the scratch folder is removed on every path because the loops end
 * on `ok` rather than returning.
 */
#include "publish/PatchCheck.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "launcher/update/apply/PatchManifest.h"
#include "launcher/update/apply/SegmentDecoder.h"
#include "publish/MappedFile.h"
#include "publish/SevenZip.h"
#include "publish/Signing.h"
#include "publish/SiteFiles.h"

namespace fs = std::filesystem;

namespace {

// Stores the message and returns false, so callers write `ok = Fault(...)` or `return Fault(...)`
// in one step.
bool Fault(std::string& error, const std::string& what) {
  error = what;
  return false;
}

// A Whole file is the item's first newSize bytes copied as they are; any other method first checks
// the old file's size and hash, then decodes each segment from its window of the old file and its
// frame in the item, appending outputs in manifest order. Both paths hash what they write, and the
// digest must equal newSha256.
bool Rebuild(const PatchFile& file, const MappedFile& item, const std::string& oldFolder, const fs::path& out,
             std::string& error) {
  std::error_code ec;
  fs::create_directories(out.parent_path(), ec);
  std::ofstream written(out, std::ios::binary | std::ios::trunc);
  Sha256Stream hasher;
  if (file.method == PatchMethod::Whole) {
    written.write(reinterpret_cast<const char*>(item.Data()), static_cast<std::streamsize>(file.newSize));
    hasher.Update(item.Data(), file.newSize);
  } else {
    MappedFile old(JoinPath(oldFolder, file.path));
    if (!old.Open() || old.Size() != file.oldSize || Sha256Of(old.Data(), old.Size()) != file.oldSha256) {
      return Fault(error, file.path + ": the old folder's file is not the one the patch was made from");
    }
    SegmentDecoder decoder;
    std::vector<unsigned char> segment;
    for (std::size_t k = 0; k < file.segments.size(); ++k) {
      const PatchSegment& s = file.segments[k];
      // The buffer is sized to the segment's declared size; a failure at Begin, Feed or End is
      // reported as not decoding to that size.
      segment.resize(static_cast<std::size_t>(s.size));
      if (!decoder.Begin(old.Data() + s.windowOffset, static_cast<std::size_t>(s.windowSize), segment.data(),
                         segment.size()) ||
          !decoder.Feed(item.Data() + s.frameOffset, static_cast<std::size_t>(s.frameSize)) || !decoder.End()) {
        return Fault(error, file.path + ": segment " + std::to_string(k) + " does not decode to its size");
      }
      written.write(reinterpret_cast<const char*>(segment.data()), static_cast<std::streamsize>(segment.size()));
      hasher.Update(segment.data(), segment.size());
    }
  }
  PatchDigest digest{};
  written.flush();
  if (!written || !hasher.Finish(digest)) return Fault(error, "cannot write " + out.string());
  if (digest != file.newSha256)
    return Fault(error, file.path + ": the rebuilt file's SHA-256 differs from the manifest's");
  return true;
}

}  // namespace

bool ApplyPatchPackageToFolder(const std::string& archive, const std::string& oldFolder, const std::string& outFolder,
                               std::string& error) {
  std::vector<std::string> names;
  if (!ListArchiveItems(archive, names) || names.empty() || names[0] != kPatchManifestName) {
    return Fault(error, archive + ": the first item is not " + kPatchManifestName);
  }
  std::error_code ec;
  // For outFolder "/tmp/new" the scratch folder is "/tmp/new.items"; it is cleared first so
  // leftovers from an earlier run cannot pass as this archive's items.
  const fs::path unpacked = fs::path(outFolder).parent_path() / (fs::path(outFolder).filename().string() + ".items");
  fs::remove_all(unpacked, ec);
  bool ok = RunSevenZip("", {"x", "-bd", "-bso0", "-bsp0", "-y", "-o" + unpacked.string(), archive});
  std::string text;
  PatchManifest manifest;
  std::string why;
  if (!ok) {
    Fault(error, archive + ": 7zz cannot unpack it");
  } else if (!ReadWholeFile((unpacked / kPatchManifestName).string(), text) ||
             !ParsePatchManifest(text.data(), text.size(), manifest, why)) {
    ok = Fault(error, archive + ": the manifest is refused: " + why);
  }
  // Each named item maps to its file; every archive item after the manifest must remove one entry,
  // so unknown or repeated names fail, and an entry left over is an item the archive lacks.
  std::map<std::string, const PatchFile*> items;
  for (const PatchFile& file : manifest.files) {
    if (file.HasItem()) items[file.ItemName()] = &file;
  }
  for (std::size_t i = 1; ok && i < names.size(); ++i) {
    if (items.erase(names[i]) == 0) ok = Fault(error, archive + ": item " + names[i] + " is not in the manifest");
  }
  if (ok && !items.empty()) ok = Fault(error, archive + ": no item " + items.begin()->first);
  for (std::size_t k = 0; ok && k < manifest.files.size(); ++k) {
    const PatchFile& file = manifest.files[k];
    // An empty file has no item: the manifest's own file stands in for it, unread.
    MappedFile item((unpacked / (file.HasItem() ? file.ItemName() : kPatchManifestName)).string());
    if (!item.Open() || (file.HasItem() && item.Size() != file.ItemSize())) {
      ok = Fault(error, archive + ": item " + file.ItemName() + " is not the size the manifest gives");
    } else {
      ok = Rebuild(file, item, oldFolder, fs::path(outFolder) / file.path, error);
    }
  }
  fs::remove_all(unpacked, ec);
  return ok;
}
