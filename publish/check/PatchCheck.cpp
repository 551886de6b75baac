#include "publish/check/PatchCheck.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "launcher/update/patch/SegmentDecoder.h"
#include "publish/files/MappedFile.h"
#include "publish/files/SevenZip.h"
#include "publish/files/SiteFiles.h"
#include "publish/keys/Signing.h"

namespace fs = std::filesystem;

namespace {

bool Fault(std::string& error, const std::string& what) {
  error = what;
  return false;
}

// A scratch folder beside nothing of the site's, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "tarnpublish-patch-XXXXXX").string();
    if (::mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Where a chain's patches find a file: the folder the last step wrote it to, else the old
// folder (`layers`, the old folder first).
std::string LayeredPath(const std::vector<std::string>& layers, const std::string& path) {
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
    std::error_code ec;
    if (fs::exists(JoinPath(*layer, path), ec)) return JoinPath(*layer, path);
  }
  return JoinPath(layers.front(), path);
}

bool Rebuild(const PatchFile& file, const MappedFile& item, const std::vector<std::string>& layers, const fs::path& out,
             std::string& error) {
  std::error_code ec;
  fs::create_directories(out.parent_path(), ec);
  std::ofstream written(out, std::ios::binary | std::ios::trunc);
  Sha256Stream hasher;
  if (file.method == PatchMethod::Whole) {
    written.write(reinterpret_cast<const char*>(item.Data()), static_cast<std::streamsize>(file.newSize));
    if (file.newSize != 0) hasher.Update(item.Data(), file.newSize);
  } else {
    MappedFile old(LayeredPath(layers, file.path));
    if (!old.Open() || old.Size() != file.oldSize || Sha256Of(old.Data(), old.Size()) != file.oldSha256) {
      return Fault(error, file.path + ": the old folder's file is not the one the patch was made from");
    }
    SegmentDecoder decoder;
    std::vector<unsigned char> segment;
    for (std::size_t k = 0; k < file.segments.size(); ++k) {
      const PatchSegment& s = file.segments[k];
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
  Sha256Digest digest{};
  written.flush();
  if (!written || !hasher.Finish(digest)) return Fault(error, "cannot write " + out.string());
  if (digest != file.newSha256)
    return Fault(error, file.path + ": the rebuilt file's SHA-256 differs from the manifest's");
  return true;
}

}  // namespace

bool ReadPatchPackage(const std::string& archive, PatchManifest& manifest, std::string& error) {
  std::vector<ArchiveEntry> entries;
  if (!ReadPatchManifest(archive, manifest, error)) return false;
  if (!ListArchive(archive, entries)) return Fault(error, "7zz cannot list it");
  std::map<std::string, const PatchFile*> items;
  for (const PatchFile& file : manifest.files) {
    if (file.HasItem()) items[file.ItemName()] = &file;
  }
  for (std::size_t i = 1; i < entries.size(); ++i) {
    auto found = items.find(entries[i].path);
    if (found == items.end() || entries[i].folder)
      return Fault(error, "item " + entries[i].path + " is not in the manifest");
    if (entries[i].size != found->second->ItemSize()) {
      return Fault(error, "item " + entries[i].path + " is not the size the manifest gives");
    }
    items.erase(found);
  }
  if (!items.empty()) return Fault(error, "no item " + items.begin()->first);
  return true;
}

namespace {

// Applies one patch package to the files `layers` hold, the rebuilt ones into `outFolder`.
bool ApplyToLayers(const std::string& archive, const std::vector<std::string>& layers, const std::string& outFolder,
                   std::string& error) {
  PatchManifest manifest;
  if (!ReadPatchPackage(archive, manifest, error)) {
    error = archive + ": " + error;
    return false;
  }
  ScratchFolder unpacked;
  if (unpacked.Path().empty() ||
      !RunSevenZip("", {"x", "-bd", "-bso0", "-bsp0", "-y", "-o" + unpacked.Path(), archive})) {
    return Fault(error, archive + ": 7zz cannot unpack it");
  }
  for (const PatchFile& file : manifest.files) {
    // An empty file has no item: the manifest's own file stands in for it, unread.
    MappedFile item(JoinPath(unpacked.Path(), file.HasItem() ? file.ItemName() : kPatchManifestName));
    if (!item.Open()) return Fault(error, archive + ": cannot read its item " + file.ItemName());
    if (!Rebuild(file, item, layers, fs::path(outFolder) / file.path, error)) return false;
  }
  return true;
}

// Every file of the entry's package (`fullFiles`) is, in the folders `layers` make up, byte
// for byte the package's.
bool LayersHoldPackage(const std::vector<std::string>& layers, const std::map<std::string, Sha256Digest>& fullFiles,
                       std::string& error) {
  for (const auto& [path, digest] : fullFiles) {
    MappedFile file(LayeredPath(layers, path));
    if (!file.Open()) return Fault(error, path + ": the old folder with the patch applied has no such file");
    if (Sha256Of(file.Data(), file.Size()) != digest) {
      return Fault(error, path + ": the old folder with the patch applied differs from the entry's package");
    }
  }
  return true;
}

}  // namespace

bool ApplyPatchPackageToFolder(const std::string& archive, const std::string& oldFolder, const std::string& outFolder,
                               std::string& error) {
  return ApplyToLayers(archive, {oldFolder}, outFolder, error);
}

bool HashArchiveFiles(const std::string& archive, std::map<std::string, Sha256Digest>& files, std::string& error) {
  std::vector<ArchiveEntry> entries;
  if (!ListArchive(archive, entries)) return Fault(error, archive + ": 7zz cannot list it");
  // 7zz writes the files' bytes one after another in archive order: cut them at the sizes.
  std::size_t index = 0;
  std::uint64_t left = 0;
  // A stream is spent by Finish: each file gets its own.
  std::optional<Sha256Stream> hash;
  hash.emplace();
  auto next = [&]() {
    while (index < entries.size() && (entries[index].folder || entries[index].size == 0)) {
      if (!entries[index].folder) Sha256Stream().Finish(files[entries[index].path]);
      ++index;
    }
    if (index < entries.size()) left = entries[index].size;
  };
  files.clear();
  next();
  bool ok = RunSevenZip("", {"x", "-so", "-bd", archive}, [&](const char* data, std::size_t size) {
    while (size != 0) {
      if (index >= entries.size()) return false;
      std::size_t piece = size < left ? size : static_cast<std::size_t>(left);
      hash->Update(data, piece);
      data += piece;
      size -= piece;
      left -= piece;
      if (left == 0) {
        hash->Finish(files[entries[index].path]);
        hash.emplace();
        ++index;
        next();
      }
    }
    return true;
  });
  if (!ok || index < entries.size()) return Fault(error, archive + ": 7zz cannot unpack it whole");
  return true;
}

bool CheckPatchPackage(const std::string& patch, const std::string& full, const std::string& oldFolder,
                       std::string& error) {
  PatchManifest manifest;
  if (!ReadPatchPackage(patch, manifest, error)) return false;
  std::map<std::string, Sha256Digest> fullFiles;
  if (!HashArchiveFiles(full, fullFiles, error)) return false;
  for (const PatchFile& file : manifest.files) {
    auto found = fullFiles.find(file.path);
    if (found == fullFiles.end()) return Fault(error, file.path + " is not in the entry's package");
    if (found->second != file.newSha256) return Fault(error, file.path + " differs from the entry's package's copy");
  }
  if (oldFolder.empty()) return true;
  ScratchFolder patched;
  if (patched.Path().empty()) return Fault(error, "no scratch folder to apply the patch in");
  return ApplyToLayers(patch, {oldFolder}, patched.Path(), error) &&
         LayersHoldPackage({oldFolder, patched.Path()}, fullFiles, error);
}

bool CheckPatchChain(const std::vector<std::string>& patches, const std::string& full, const std::string& oldFolder,
                     std::string& error) {
  std::map<std::string, Sha256Digest> fullFiles;
  if (!HashArchiveFiles(full, fullFiles, error)) return false;
  // Each step's rebuilt files in a scratch folder of their own, over the ones before.
  std::vector<std::unique_ptr<ScratchFolder>> steps;
  std::vector<std::string> layers{oldFolder};
  for (std::size_t k = 0; k < patches.size(); ++k) {
    steps.emplace_back(new ScratchFolder);
    if (steps.back()->Path().empty()) return Fault(error, "no scratch folder to apply the patches in");
    if (!ApplyToLayers(patches[k], layers, steps.back()->Path(), error)) {
      error = "step " + std::to_string(k + 1) + ": " + error;
      return false;
    }
    layers.push_back(steps.back()->Path());
  }
  return LayersHoldPackage(layers, fullFiles, error);
}
