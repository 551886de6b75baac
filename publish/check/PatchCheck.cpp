/*
 * Checks patch packages the way the launcher applies them, without unpacking anything to disk.
 * ReadTable lists an archive through 7zz, parses the manifest that must be its first item, and
 * pairs every other item with the manifest file of the same path and size. ApplyPatchPackage then
 * streams the archive into a Rebuilder, which hashes whole files as they pass and feeds patch
 * files segment by segment to a SegmentDecoder whose windows come from a FromTagFiles source;
 * manifest files without an item are finished afterwards as empty. CheckPatchPackage compares the
 * manifest with the full package's hashes and, given the from tag's files, with the rebuilt result
 * and the old files the patch leaves alone.
 */
#include "publish/check/PatchCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "launcher/base/ItemPaths.h"
#include "launcher/update/patch/SegmentDecoder.h"
#include "publish/files/SevenZip.h"
#include "publish/files/SiteFiles.h"
#include "publish/keys/Signing.h"

namespace fs = std::filesystem;

namespace {

// Stores the message and returns false, so a check can fail in one statement: return Fault(error,
// ...).
bool Fault(std::string& error, const std::string& what) {
  error = what;
  return false;
}

// UTF-16 units as UTF-8, "\" between parts turned into "/".
std::string LinuxPath(const std::wstring& relative) {
  std::string text;
  for (std::size_t i = 0; i < relative.size(); ++i) {
    // Each unit is masked to 16 bits because wchar_t is wider on Linux. A high surrogate
    // (D800–DBFF) with a unit after it is joined with that next unit into one code point: D83D
    // then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, later written as four bytes.
    unsigned long c = static_cast<unsigned long>(relative[i]) & 0xFFFF;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < relative.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + ((static_cast<unsigned long>(relative[++i]) & 0xFFFF) - 0xDC00);
    }
    if (c == '\\') c = '/';
    // Code points below 0x80 take one byte, below 0x800 two, below 0x10000 three, else four; é
    // (0xE9) becomes 0xC3 0xA9.
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | c >> 12);
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | c >> 18);
      text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// A folder of its own in the temporary folder, readable by its owner only, removed with
// everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "tarnpublish-patch-XXXXXX").string();
    // mkdtemp fills the six X's in place and creates the folder with mode 0700; on failure path_
    // stays empty, which PackageFiles::Load tests before using it.
    if (::mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  // remove_all with an error_code does not throw, so the destructor cannot throw; the scratch
  // copies go with the folder.
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  // Copying is deleted so two objects never remove the same folder.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A patch package's listing and manifest, each item matched to its file.
struct PatchPackageTable {
  std::vector<ArchiveEntry> entries;
  PatchManifest manifest;
  // Indexed like entries; entry 0 is the manifest itself.
  std::vector<const PatchFile*> fileOfEntry;  // null for the manifest
};

bool ReadTable(const std::string& archive, PatchPackageTable& table, std::string& error) {
  std::vector<ArchiveEntry>& entries = table.entries;
  // The manifest must be item 0, a file, and no larger than kPatchManifestMaxBytes before it is
  // read into memory.
  if (!ListArchive(archive, entries) || entries.empty() || entries[0].path != kPatchManifestName || entries[0].folder ||
      entries[0].size > kPatchManifestMaxBytes) {
    return Fault(error, "not a patch package: its first item is not " + std::string(kPatchManifestName));
  }
  std::string text, why;
  // 7zz extracts only the manifest to standard output (-so) without a progress display (-bd), so
  // it lands in `text` and never on disk.
  if (!RunSevenZip("", {"x", "-so", "-bd", archive, kPatchManifestName}, &text) ||
      !ParsePatchManifest(text.data(), text.size(), table.manifest, why)) {
    return Fault(error, "its manifest is refused: " + why);
  }
  // Manifest files keyed by their normalized path; files with no item, or whose name the path
  // rules refuse, are left out, so an archive item of that name later counts as not in the
  // manifest.
  std::map<std::string, const PatchFile*> items;
  for (const PatchFile& file : table.manifest.files) {
    std::string item;
    if (file.HasItem() && PackageRelativePath(file.ItemName(), item, why)) items[item] = &file;
  }
  table.fileOfEntry.assign(entries.size(), nullptr);
  // Item 0 is the manifest, so matching starts at 1. Each match is erased, so a second item with
  // the same path fails as not in the manifest, and whatever is left at the end is a manifest file
  // with no item.
  for (std::size_t i = 1; i < entries.size(); ++i) {
    std::string item;
    if (!PackageRelativePath(entries[i].path, item, why)) return Fault(error, "item " + entries[i].path + " " + why);
    auto found = items.find(item);
    if (found == items.end() || entries[i].folder) {
      return Fault(error, "item " + entries[i].path + " is not in the manifest");
    }
    if (entries[i].size != found->second->ItemSize()) {
      return Fault(error, "item " + entries[i].path + " is not the size the manifest gives");
    }
    table.fileOfEntry[i] = found->second;
    items.erase(found);
  }
  // The message names the alphabetically first unmatched path.
  if (!items.empty()) return Fault(error, "no item " + items.begin()->first);
  return true;
}

// Each file of a patch package rebuilt as its bytes stream by: a whole file hashed, a patch
// decoded one segment at a time against the from tag's file.
class Rebuilder : public ArchiveFileSink {
 public:
  // All four references must outlive the rebuilder; `rebuilt` and `error` are written as files
  // finish or fail.
  Rebuilder(const PatchPackageTable& table, FromTagFiles& old, std::map<std::string, Sha256Digest>& rebuilt,
            std::string& error)
      : table_(table), old_(old), rebuilt_(rebuilt), error_(error) {}

  // Called before each item's bytes. A fresh hash starts for every item, the manifest too, whose
  // bytes are then ignored. For a patch, the from tag's file is mapped and must match the
  // manifest's old size and SHA-256 before any segment is decoded; oldFile_ keeps that mapping
  // alive while the decoder's window points into it.
  bool Begin(std::size_t index, const ArchiveEntry&) override {
    file_ = table_.fileOfEntry[index];
    hash_.emplace();
    if (file_ == nullptr || file_->method == PatchMethod::Whole) return true;
    path_ = LinuxPath(file_->relative);
    Sha256Digest digest{};
    oldFile_ = old_.Map(path_);
    if (!oldFile_ || oldFile_->Size() != file_->oldSize || !old_.Digest(path_, digest) || digest != file_->oldSha256) {
      return Fault(error_, path_ + ": " + old_.Name() + "'s file is not the one the patch was made from");
    }
    segment_ = 0;
    return BeginSegment();
  }

  // A patch item is a run of frames, one per segment, each frameSize bytes long. A chunk may end
  // inside a frame or span several, so each pass feeds at most what is left of the current frame:
  // with frames of 100 and 50 and chunks of 120 and 30, the first chunk feeds 100, ends segment 0,
  // begins segment 1 and feeds 20; the second feeds the last 30.
  bool Bytes(const char* data, std::size_t size) override {
    if (file_ == nullptr) return true;
    if (file_->method == PatchMethod::Whole) return hash_->Update(data, size);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    while (size != 0) {
      // Bytes beyond the last segment's frame make the file damaged.
      if (segment_ >= file_->segments.size()) return Damaged();
      std::size_t piece = size < frameLeft_ ? size : static_cast<std::size_t>(frameLeft_);
      if (!decoder_.Feed(bytes, piece)) return Damaged();
      bytes += piece;
      size -= piece;
      frameLeft_ -= piece;
      if (frameLeft_ == 0) {
        if (!decoder_.End()) return Damaged();
        // Once End accepts the segment, its output is added to the running hash, so the new file
        // is hashed in order without being held whole.
        hash_->Update(output_.data(), output_.size());
        ++segment_;
        if (segment_ < file_->segments.size() && !BeginSegment()) return false;
      }
    }
    return true;
  }

  // A patch whose bytes stopped before its last segment ended is damaged.
  bool End() override {
    if (file_ == nullptr) return true;
    if (file_->method == PatchMethod::Patch && segment_ != file_->segments.size()) return Damaged();
    return Finish(*file_);
  }

  // A file without an item: empty, so its digest is that of no bytes.
  bool Finish(const PatchFile& file) {
    // Shared by End and by ApplyPatchPackage's pass over item-less files; hash_ is reset, so a
    // second Finish without a new hash fails.
    Sha256Digest digest{};
    if (!hash_ || !hash_->Finish(digest)) return Fault(error_, "cannot hash what was rebuilt");
    hash_.reset();
    const std::string path = LinuxPath(file.relative);
    if (digest != file.newSha256)
      return Fault(error_, path + ": the rebuilt file's SHA-256 differs from the manifest's");
    // Recorded under the LinuxPath form, the same keys HashArchiveFiles and FromTagFiles use.
    rebuilt_[path] = digest;
    return true;
  }
  void BeginEmpty() { hash_.emplace(); }

 private:
  bool BeginSegment() {
    const PatchSegment& s = file_->segments[segment_];
    // output_ is sized to the segment's decoded size, and the decoder gets the window windowSize
    // bytes long starting windowOffset bytes into the old file.
    output_.resize(static_cast<std::size_t>(s.size));
    frameLeft_ = s.frameSize;
    if (!decoder_.Ready() || !decoder_.Begin(oldFile_->Data() + s.windowOffset, static_cast<std::size_t>(s.windowSize),
                                             output_.data(), output_.size())) {
      return Fault(error_, path_ + ": no memory for segment " + std::to_string(segment_));
    }
    return true;
  }
  bool Damaged() {
    return Fault(error_, path_ + ": segment " + std::to_string(segment_) + " does not decode to its size");
  }

  const PatchPackageTable& table_;
  FromTagFiles& old_;
  std::map<std::string, Sha256Digest>& rebuilt_;
  std::string& error_;
  const PatchFile* file_ = nullptr;
  std::string path_;
  std::unique_ptr<MappedFile> oldFile_;
  std::optional<Sha256Stream> hash_;
  SegmentDecoder decoder_;
  std::vector<unsigned char> output_;
  // Index of the segment being decoded in file_->segments.
  std::size_t segment_ = 0;
  // Bytes of the current segment's frame still to be fed.
  std::uint64_t frameLeft_ = 0;
};

// Every file of an archive hashed by its path below the game folder; with `keep`, the files
// it names are also copied into the scratch folder under names of the tool's own.
class Hasher : public ArchiveFileSink {
 public:
  Hasher(std::map<std::string, Sha256Digest>& files, std::string& error) : files_(files), error_(error) {}

  void KeepIn(const std::string& folder, const std::map<std::string, bool>& needed,
              std::map<std::string, std::string>& kept) {
    folder_ = folder;
    needed_ = &needed;
    kept_ = &kept;
  }

  bool Begin(std::size_t index, const ArchiveEntry& entry) override {
    std::string why;
    // Refuses names the launcher's path rules refuse, and a path seen twice, since files_ is keyed
    // by path.
    if (!PackageRelativePath(entry.path, path_, why)) return Fault(error_, "it holds " + entry.path + ", which " + why);
    if (files_.count(path_) != 0) return Fault(error_, "it holds " + path_ + " twice");
    hash_.emplace();
    if (needed_ != nullptr && needed_->count(path_) != 0) {
      // Scratch copies are named by item index, not by the stored name, so no archive name reaches
      // the file system; O_EXCL and O_NOFOLLOW make the open fail instead of reusing or following
      // anything already there.
      const std::string copy = folder_ + "/old-" + std::to_string(index);
      copy_ = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (copy_ < 0) return Fault(error_, "cannot write the scratch file " + copy);
      (*kept_)[path_] = copy;
    }
    return true;
  }
  bool Bytes(const char* data, std::size_t size) override {
    // A short write is a fault: the copy must be byte for byte for the patch's windows to read the
    // right bytes later.
    if (copy_ >= 0 && ::write(copy_, data, size) != static_cast<ssize_t>(size)) {
      return Fault(error_, "cannot write a scratch file");
    }
    return hash_->Update(data, size);
  }
  bool End() override {
    // copy_ is reset on both paths, so the next item without a copy writes nothing.
    if (copy_ >= 0 && ::close(copy_) != 0) {
      copy_ = -1;
      return Fault(error_, "cannot write a scratch file");
    }
    copy_ = -1;
    // files_[path_] creates the entry that Begin tests for duplicates.
    return hash_->Finish(files_[path_]);
  }

 private:
  std::map<std::string, Sha256Digest>& files_;
  std::string& error_;
  std::string folder_;
  const std::map<std::string, bool>* needed_ = nullptr;
  std::map<std::string, std::string>* kept_ = nullptr;
  std::string path_;
  std::optional<Sha256Stream> hash_;
  int copy_ = -1;
};

// From tag files read straight from a folder: each Digest call maps and hashes the whole file
// again.
class FolderFiles : public FromTagFiles {
 public:
  explicit FolderFiles(const std::string& folder) : folder_(folder) {}
  bool Digest(const std::string& path, Sha256Digest& digest) override {
    MappedFile file(JoinPath(folder_, path));
    if (!file.Open()) return false;
    digest = Sha256Of(file.Data(), file.Size());
    return true;
  }
  std::unique_ptr<MappedFile> Map(const std::string& path) override {
    std::unique_ptr<MappedFile> file(new MappedFile(JoinPath(folder_, path)));
    return file->Open() ? std::move(file) : nullptr;
  }
  std::string Name() const override { return "the old folder"; }

 private:
  std::string folder_;
};

// From tag files from a published archive: Load streams it once, hashing every file and copying
// those in `needed` into scratch_; Digest and Map then answer from those maps. Load must run
// first, and the copies last only as long as the object.
class PackageFiles : public FromTagFiles {
 public:
  explicit PackageFiles(const std::string& archive) : archive_(archive) {}
  bool Load(const std::map<std::string, bool>& needed, std::string& error) {
    std::vector<ArchiveEntry> entries;
    if (scratch_.Path().empty()) return Fault(error, "no scratch folder to read " + archive_ + " into");
    if (!ListArchive(archive_, entries)) return Fault(error, archive_ + ": 7zz cannot list it");
    Hasher hasher(digests_, error);
    hasher.KeepIn(scratch_.Path(), needed, kept_);
    if (!StreamArchiveFiles(archive_, entries, hasher)) {
      // Hasher may already have left its own message; the generic 7zz message is used only when it
      // did not, and the archive name is put in front either way.
      if (error.empty()) error = "7zz cannot unpack it whole";
      error = archive_ + ": " + error;
      return false;
    }
    return true;
  }
  bool Digest(const std::string& path, Sha256Digest& digest) override {
    auto found = digests_.find(path);
    if (found == digests_.end()) return false;
    digest = found->second;
    return true;
  }
  std::unique_ptr<MappedFile> Map(const std::string& path) override {
    auto found = kept_.find(path);
    if (found == kept_.end()) return nullptr;
    std::unique_ptr<MappedFile> file(new MappedFile(found->second));
    return file->Open() ? std::move(file) : nullptr;
  }
  std::string Name() const override { return "the package published at the from tag"; }

 private:
  std::string archive_;
  ScratchFolder scratch_;
  std::map<std::string, Sha256Digest> digests_;
  std::map<std::string, std::string> kept_;
};

}  // namespace

bool PackageRelativePath(const std::string& stored, std::string& relative, std::string& why) {
  std::wstring wide;
  switch (GamePackagePathUtf8(stored, wide)) {
    case PackagePath::Usable:
      relative = LinuxPath(wide);
      return true;
    case PackagePath::Unsafe:
      why = "is no plain path below the game folder";
      return false;
    case PackagePath::LauncherOwned:
      why = "is the launcher's own (its program, its settings, ExpData\\ or its working folders)";
      return false;
  }
  // Reached only for a value none of the cases name.
  return false;
}

bool ReadPatchPackage(const std::string& archive, PatchManifest& manifest, std::string& error) {
  PatchPackageTable table;
  if (!ReadTable(archive, table, error)) return false;
  manifest = std::move(table.manifest);
  return true;
}

std::unique_ptr<FromTagFiles> FromTagFolder(const std::string& folder) {
  return std::unique_ptr<FromTagFiles>(new FolderFiles(folder));
}

std::unique_ptr<FromTagFiles> FromTagPackage(const std::string& archive, const PatchManifest& patch,
                                             std::string& error) {
  // Only patched files need their bytes kept, since whole files carry all their bytes in the
  // patch; only the map's keys are looked up.
  std::map<std::string, bool> needed;
  for (const PatchFile& file : patch.files) {
    if (file.method == PatchMethod::Patch) needed[LinuxPath(file.relative)] = true;
  }
  std::unique_ptr<PackageFiles> files(new PackageFiles(archive));
  if (!files->Load(needed, error)) return nullptr;
  // The unique_ptr<PackageFiles> converts to the base-class pointer on return.
  return files;
}

bool ApplyPatchPackage(const std::string& archive, FromTagFiles& old, std::map<std::string, Sha256Digest>& rebuilt,
                       std::string& error) {
  PatchPackageTable table;
  if (!ReadTable(archive, table, error)) {
    error = archive + ": " + error;
    return false;
  }
  rebuilt.clear();
  Rebuilder rebuilder(table, old, rebuilt, error);
  // The archive is read twice: once by ReadTable for its listing and manifest, once here for the
  // bytes.
  if (!StreamArchiveFiles(archive, table.entries, rebuilder)) {
    if (error.empty()) error = archive + ": 7zz cannot unpack it whole";
    return false;
  }
  // Item-less files never pass through the stream, so each is finished here against the digest of
  // zero bytes.
  for (const PatchFile& file : table.manifest.files) {
    if (file.HasItem()) continue;
    rebuilder.BeginEmpty();
    if (!rebuilder.Finish(file)) return false;
  }
  return true;
}

bool HashArchiveFiles(const std::string& archive, std::map<std::string, Sha256Digest>& files, std::string& error) {
  std::vector<ArchiveEntry> entries;
  if (!ListArchive(archive, entries)) return Fault(error, archive + ": 7zz cannot list it");
  // Both outputs are cleared first, so a failure leaves no stale digests and any message comes
  // from Hasher or the fallback.
  files.clear();
  error.clear();
  Hasher hasher(files, error);
  if (!StreamArchiveFiles(archive, entries, hasher)) {
    return Fault(error, archive + ": " + (error.empty() ? std::string("7zz cannot unpack it whole") : error));
  }
  return true;
}

bool CheckPatchPackage(const std::string& patch, const std::string& full, FromTagFiles* old, std::string& error) {
  PatchManifest manifest;
  if (!ReadPatchPackage(patch, manifest, error)) return false;
  std::map<std::string, Sha256Digest> fullFiles;
  if (!HashArchiveFiles(full, fullFiles, error)) return false;
  std::map<std::string, const PatchFile*> brought;
  // Every file the manifest names, whole or patched, must be in the full package with the
  // manifest's new digest.
  for (const PatchFile& file : manifest.files) {
    const std::string path = LinuxPath(file.relative);
    auto found = fullFiles.find(path);
    if (found == fullFiles.end()) return Fault(error, path + " is not in the entry's package");
    if (found->second != file.newSha256) return Fault(error, path + " differs from the entry's package's copy");
    brought[path] = &file;
  }
  // Without from tag files, only the manifest's claims against the full package are checked.
  if (old == nullptr) return true;
  std::map<std::string, Sha256Digest> rebuilt;
  if (!ApplyPatchPackage(patch, *old, rebuilt, error)) return false;
  // Every full-package file the patch does not bring must already be in the from tag's files with
  // the same bytes; old files absent from the full package are not looked at.
  for (const auto& [path, digest] : fullFiles) {
    if (brought.count(path) != 0) continue;
    Sha256Digest kept{};
    if (!old->Digest(path, kept)) {
      return Fault(error, path + " is in the entry's package, but neither the patch brings it nor does " + old->Name() +
                              " hold it");
    }
    if (kept != digest) {
      return Fault(error, path + ": " + old->Name() +
                              "'s copy differs from the entry's package, and the patch does not bring it (a patch made "
                              "from another folder than the one published?)");
    }
  }
  return true;
}
