/*
 * Builds a patch package. For each changed file it maps the new bytes and records their size and
 * SHA-256. When the old file opens and both files are non-empty, it tries a patch of one zstd
 * frame per segment, each frame encoded against the old-file window that PlanSegmentWindows
 * placed. The patch is kept only if its frames weigh less than kPatchWorthShare of the file packed
 * alone; otherwise the file is carried whole. Patch frames and the manifest are staged in a work
 * folder beside the archive, and WriteArchive packs them with 7zz and checks the stored names.
 */
#include "publish/patch/PatchMaker.h"

#include <zstd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "launcher/update/patch/PatchManifest.h"
#include "publish/files/MappedFile.h"
#include "publish/files/SevenZip.h"
#include "publish/files/SiteFiles.h"
#include "publish/keys/Signing.h"
#include "publish/patch/SegmentWindows.h"

namespace fs = std::filesystem;

namespace {

// The level that stands for "the file packed alone": quick, and close enough to tell a
// patch that pays from one that does not.
constexpr int kAloneLevel = 3;
// Output buffer for counting the alone size; each step's output is counted and then overwritten,
// so this size only bounds one step.
constexpr std::size_t kAloneOutBytes = 1 << 20;

// Lets the unique_ptr free the zstd context on every return path of MakePatchPackage.
struct ContextFree {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
using Compressor = std::unique_ptr<ZSTD_CCtx, ContextFree>;

// Smallest power of two at least as large as `reach`, never below 2^10. Example: a 128 MiB window
// plus a 32 MiB segment reach 160 MiB; 2^27 is 128 MiB, too small, so the result is 28.
unsigned WindowLogFor(std::uint64_t reach) {
  unsigned log = 10;  // zstd's smallest window
  while ((std::uint64_t{1} << log) < reach) ++log;
  return log;
}

bool EncodeSegmentAt(ZSTD_CCtx* context, int level, const unsigned char* window, std::uint64_t windowSize,
                     const unsigned char* data, std::uint64_t size, std::vector<unsigned char>& frame) {
  // Clears the parameters and the prefix of the previous frame, so each frame is set up from
  // scratch.
  ZSTD_CCtx_reset(context, ZSTD_reset_session_and_parameters);
  // The frame may reach back over its whole window: the launcher's decoder allows that much.
  const unsigned windowLog = WindowLogFor(windowSize + size);
  // A reach beyond kPatchMaxWindowLog makes encoding fail, which TryPatch reports as an error for
  // the whole package.
  if (windowLog > kPatchMaxWindowLog) return false;
  if (ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, static_cast<int>(windowLog))) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 1)) ||
      ZSTD_isError(ZSTD_CCtx_refPrefix(context, window, static_cast<std::size_t>(windowSize)))) {
    return false;
  }
  // ZSTD_compressBound is the worst-case frame size, so one ZSTD_compress2 call always has room.
  frame.resize(ZSTD_compressBound(static_cast<std::size_t>(size)));
  std::size_t made = ZSTD_compress2(context, frame.data(), frame.size(), data, static_cast<std::size_t>(size));
  if (ZSTD_isError(made)) return false;
  frame.resize(made);
  return true;
}

bool EncodeSegment(ZSTD_CCtx* context, const PatchSettings& settings, const unsigned char* window,
                   std::uint64_t windowSize, const unsigned char* data, std::uint64_t size,
                   std::vector<unsigned char>& frame) {
  if (!EncodeSegmentAt(context, settings.level, window, windowSize, data, size, frame)) return false;
  // With the defaults (16 MiB), a 6 MiB old file with a 2 MiB segment has a reach of 8 MiB and
  // also tries smallLevel; a 128 MiB window never does.
  if (windowSize + size > settings.smallReach) return true;
  std::vector<unsigned char> other;
  // If the second encoding fails, the first frame is kept and the call still succeeds.
  if (EncodeSegmentAt(context, settings.smallLevel, window, windowSize, data, size, other) &&
      other.size() < frame.size()) {
    frame.swap(other);
  }
  return true;
}

// What the file weighs packed alone, counted without keeping the bytes.
std::uint64_t PackedAloneSize(ZSTD_CCtx* context, const unsigned char* data, std::uint64_t size) {
  // Reset drops the window and prefix left by the last EncodeSegment call, so this counts the file
  // with no reference.
  ZSTD_CCtx_reset(context, ZSTD_reset_session_and_parameters);
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, kAloneLevel);
  ZSTD_CCtx_setPledgedSrcSize(context, size);
  std::vector<unsigned char> out(kAloneOutBytes);
  ZSTD_inBuffer in = {data, static_cast<std::size_t>(size), 0};
  std::uint64_t total = 0;
  for (;;) {
    ZSTD_outBuffer piece = {out.data(), out.size(), 0};
    // With ZSTD_e_end, the return value is what is left to flush; 0 means the frame is complete.
    std::size_t left = ZSTD_compressStream2(context, &piece, &in, ZSTD_e_end);
    total += piece.pos;
    // On a zstd error the raw size stands in as the alone weight.
    if (ZSTD_isError(left)) return size;
    if (left == 0) return total;
  }
}

// Writes the frames back to back, so each frame starts at the sum of the sizes before it, which
// matches the frameOffset that TryPatch records. A failure to create the folder shows up in the
// final stream check.
bool WriteFile(const fs::path& path, const std::vector<std::vector<unsigned char>>& pieces) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::vector<unsigned char>& piece : pieces) {
    out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
  }
  out.flush();
  return static_cast<bool>(out);
}

// One name per line; 7zz reads this list through its "@" argument.
bool WriteList(const fs::path& path, const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return ReplaceFile(path.string(), text);
}

// Patches `file` from `old` to `now` when that pays: the frames go to `itemPath`.
bool TryPatch(ZSTD_CCtx* context, const PatchSettings& settings, const MappedFile& old, const MappedFile& now,
              const fs::path& itemPath, PatchFile& file, std::uint64_t& patchBytes, std::string& error) {
  // Segment k's frame is encoded from the new bytes at w.offset against the old bytes at
  // w.windowOffset.
  std::vector<SegmentWindow> windows =
      PlanSegmentWindows(old.Data(), old.Size(), now.Data(), now.Size(), settings.segmentBytes, settings.windowBytes);
  std::vector<std::vector<unsigned char>> frames(windows.size());
  std::vector<PatchSegment> segments;
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < windows.size(); ++k) {
    const SegmentWindow& w = windows[k];
    if (!EncodeSegment(context, settings, old.Data() + w.windowOffset, w.windowSize, now.Data() + w.offset, w.size,
                       frames[k])) {
      error = "zstd could not encode segment " + std::to_string(k) + " of " + file.path;
      return false;
    }
    PatchSegment segment;
    segment.offset = w.offset;
    segment.size = w.size;
    segment.windowOffset = w.windowOffset;
    segment.windowSize = w.windowSize;
    // Running offset into the patch item. Example: frames of 100 and 250 bytes get offsets 0 and
    // 100, for a total of 350.
    segment.frameOffset = total;
    segment.frameSize = frames[k].size();
    segments.push_back(segment);
    total += frames[k].size();
  }
  // Example: a file that packs alone to 1000 bytes needs frames totalling under 800 bytes to be
  // patched.
  if (static_cast<double>(total) >=
      kPatchWorthShare * static_cast<double>(PackedAloneSize(context, now.Data(), now.Size()))) {
    // The frames are dropped and nothing is written; `file.method` keeps its default, so the
    // caller carries the file whole.
    return true;  // carried whole
  }
  if (!WriteFile(itemPath, frames)) {
    error = "cannot write " + itemPath.string();
    return false;
  }
  file.method = PatchMethod::Patch;
  file.oldSize = old.Size();
  file.oldSha256 = Sha256Of(old.Data(), old.Size());
  file.segments = std::move(segments);
  // Accumulates over all files, but only for patches that are kept.
  patchBytes += total;
  return true;
}

// The archive in three runs of 7zz, so that the manifest comes first: 7zz keeps the
// folders an archive has ahead of new ones of the same filter, and the stored patches, like
// the manifest, have none.
bool WriteArchive(const fs::path& work, const std::string& newFolder, const std::string& archive,
                  const std::vector<std::string>& wholeFiles, const std::vector<std::string>& patchItems,
                  std::string& error) {
  // Flags shared by all three runs: add, 7z format, and no progress or standard output.
  const std::vector<std::string> quiet = {"a", "-t7z", "-bd", "-bso0", "-bsp0"};
  std::vector<std::string> manifestRun = quiet;
  // Runs in the work folder, so the manifest is stored under its bare name, with no compression.
  manifestRun.insert(manifestRun.end(), {"-mx=0", archive, kPatchManifestName});
  bool ok = RunSevenZip(work.string(), manifestRun);
  if (ok && !wholeFiles.empty()) {
    const fs::path list = work / "~whole.files";
    std::vector<std::string> run = quiet;
    run.insert(run.end(), {"-mx=7", "-m0=LZMA2", "-mf=BCJ", archive, "@" + list.string()});
    // Runs in the new folder, so whole files keep their relative paths and are packed with LZMA2
    // and the BCJ filter.
    ok = WriteList(list, wholeFiles) && RunSevenZip(newFolder, run);
  }
  if (ok && !patchItems.empty()) {
    const fs::path list = work / "~patch.files";
    std::vector<std::string> run = quiet;
    run.insert(run.end(), {"-mx=0", archive, "@" + list.string()});
    // Patch items are stored without compression, from the work folder.
    ok = WriteList(list, patchItems) && RunSevenZip(work.string(), run);
  }
  if (!ok) {
    error = "7zz could not make " + archive;
    return false;
  }
  std::vector<std::string> names;
  // The manifest must be the first item the archive lists, as the three-run order intends.
  if (!ListArchiveItems(archive, names) || names.empty() || names[0] != kPatchManifestName) {
    error = archive + ": 7zz did not put the manifest first";
    return false;
  }
  // 7zz turns names into the locale's characters: under a locale without UTF-8 they change.
  std::vector<std::string> expected = wholeFiles;
  expected.insert(expected.end(), patchItems.begin(), patchItems.end());
  std::sort(expected.begin(), expected.end());
  // Leaving out the manifest, the stored names must equal the whole and patch names as sorted
  // sets; otherwise 7zz renamed something.
  names.erase(names.begin());
  std::sort(names.begin(), names.end());
  if (names != expected) {
    error = archive + ": 7zz stored other names than the files' (run it under a UTF-8 locale)";
    return false;
  }
  return true;
}

}  // namespace

bool MakePatchPackage(const std::string& oldFolder, const std::string& newFolder,
                      const std::vector<std::string>& changed, const std::string& archive,
                      const PatchSettings& settings, PatchPackageReport& report, std::string& error) {
  report = PatchPackageReport{};
  std::error_code ec;
  // Removes leftovers of an earlier run, so stale items or a stale archive cannot enter the
  // package.
  const fs::path work = archive + ".work";
  fs::remove_all(work, ec);
  fs::remove(archive, ec);
  // The work folder was just removed, so create_directories returning false means it could not be
  // made.
  if (!fs::create_directories(work, ec)) {
    error = "cannot make " + work.string();
    return false;
  }
  Compressor context(ZSTD_createCCtx());
  PatchManifest manifest;
  std::vector<std::string> wholeFiles, patchItems;
  bool ok = context != nullptr;
  if (!ok) error = "zstd: no memory for a compression context";
  for (const std::string& path : changed) {
    if (!ok) break;
    MappedFile now(JoinPath(newFolder, path));
    if (!now.Open()) {
      error = "cannot read " + JoinPath(newFolder, path);
      ok = false;
      break;
    }
    PatchFile file;
    file.path = path;
    file.newSize = now.Size();
    file.newSha256 = Sha256Of(now.Data(), now.Size());
    MappedFile old(JoinPath(oldFolder, path));
    // A missing, unreadable or empty old file, or an empty new file, is never patched; it is
    // carried whole.
    if (old.Open() && old.Size() != 0 && now.Size() != 0) {
      // A false return is an error; the file is still added to the manifest, and the loop stops at
      // the next pass.
      ok =
          TryPatch(context.get(), settings, old, now, work / (path + kPatchItemSuffix), file, report.patchBytes, error);
    }
    if (file.method == PatchMethod::Patch) {
      patchItems.push_back(file.ItemName());
      ++report.patched;
    } else {
      // A whole file is put in the archive only when its manifest entry says it has an item.
      if (file.HasItem()) wholeFiles.push_back(path);
      ++report.whole;
    }
    manifest.files.push_back(std::move(file));
  }
  if (ok && !ReplaceFile((work / kPatchManifestName).string(), FormatPatchManifest(manifest))) {
    error = "cannot write the manifest in " + work.string();
    ok = false;
  }
  // Set even when an earlier step failed.
  report.stagingBytes = manifest.StagingBytes();
  ok = ok && WriteArchive(work, newFolder, archive, wholeFiles, patchItems, error);
  fs::remove_all(work, ec);
  // A failure to read the archive's size through `ec` also fails the call, and the archive is then
  // removed.
  if (ok) report.packageSize = fs::file_size(archive, ec);
  if (!ok || ec) {
    fs::remove(archive, ec);
    return false;
  }
  return true;
}
