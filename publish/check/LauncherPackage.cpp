/*
 * Unpacks a launcher package the way a launcher does and returns its single program file. Archive
 * reads the 7z tables through the LZMA SDK and, as a PackedInput, serves packed bytes by offset to
 * FolderStream. FolderStream decodes them with the coder graph BuildFolderGraph built for that
 * folder. ReadLauncherProgram refuses archives with a folder it cannot handle, any item count but
 * one, a wrong name, an empty or oversized file, or a CRC mismatch, and writes program only when
 * every check passes.
 */
#include "publish/check/LauncherPackage.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "7z.h"
#include "7zCrc.h"
#include "7zFile.h"
#include "launcher/archive/CoderGraph.h"
#include "launcher/archive/FolderStream.h"
#include "launcher/base/ItemPaths.h"
#include "launcher/base/StartupRole.h"
#include "launcher/update/list/ListVerification.h"

namespace {

// 262144 bytes of read-ahead for the SDK's table parsing, freed by the destructor.
constexpr std::size_t kLookBufferBytes = 1 << 18;
constexpr std::size_t kPieceBytes = 1 << 16;

// A zero-size request returns null; both hooks ignore the allocator pointer.
void* Allocate(ISzAllocPtr, size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void Release(ISzAllocPtr, void* address) { std::free(address); }
const ISzAlloc kAlloc = {Allocate, Release};

// The archive's tables read with the LZMA SDK, its packed bytes served to the launcher's
// folder decoder.
class Archive : public PackedInput {
 public:
  // Puts the file, the read-ahead and the database into a state the destructor can release even if
  // Open is never called or fails part way.
  Archive() {
    FileInStream_CreateVTable(&file_);
    File_Construct(&file_.file);
    LookToRead2_CreateVTable(&look_, False);
    look_.realStream = &file_.vt;
    look_.buf = nullptr;
    look_.bufSize = 0;
    LookToRead2_INIT(&look_);
    SzArEx_Init(&db_);
  }
  ~Archive() {
    SzArEx_Free(&db_, &kAlloc);
    std::free(look_.buf);
    File_Close(&file_.file);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool Open(const std::string& path) {
    // The SDK's CRC table is built once per process, on the first Open, through a function-local
    // static.
    static const bool crcReady = (CrcGenerateTable(), true);
    (void)crcReady;
    if (InFile_Open(&file_.file, path.c_str()) != 0) return false;
    look_.buf = static_cast<Byte*>(std::malloc(kLookBufferBytes));
    if (look_.buf == nullptr) return false;
    look_.bufSize = kLookBufferBytes;
    // Names must be present whenever there are items, because ItemName reads them.
    return SzArEx_Open(&db_, &look_.vt, &kAlloc, &kAlloc) == SZ_OK &&
           (db_.NumFiles == 0 || db_.FileNameOffsets != nullptr);
  }

  const CSzArEx& Db() const { return db_; }

  std::wstring ItemName(std::uint32_t index) const {
    // The first call gives the length in UTF-16 units including the terminating zero, which the
    // return drops; allocating at least one unit keeps end() - 1 valid.
    std::size_t units = SzArEx_GetFileNameUtf16(&db_, index, nullptr);
    std::vector<UInt16> name(units == 0 ? 1 : units, 0);
    SzArEx_GetFileNameUtf16(&db_, index, name.data());
    return std::wstring(name.begin(), name.end() - 1);
  }

  // The SDK's file is a descriptor here: read at an offset without moving it.
  bool ReadAt(std::uint64_t offset, unsigned char* data, std::size_t size) override {
    // pread may return fewer bytes than asked, so the loop goes on from the advanced offset; end
    // of file (0) or an error fails the whole read.
    while (size != 0) {
      ssize_t got = ::pread(file_.file.fd, data, size, static_cast<off_t>(offset));
      if (got <= 0) return false;
      data += got;
      size -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  }

 private:
  CFileInStream file_;
  CLookToRead2 look_;
  CSzArEx db_;
};

bool SameIgnoringAsciiCase(const std::wstring& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded; the byte side is compared as unsigned, so a byte above 127
    // matches only the wide character of the same value.
    wchar_t x = a[i] >= L'A' && a[i] <= L'Z' ? a[i] - L'A' + L'a' : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != static_cast<unsigned char>(y)) return false;
  }
  return true;
}

std::string Printable(const std::wstring& name) {
  std::string text;
  // Keeps printable ASCII for fault messages and turns every other character into '?'.
  for (wchar_t c : name) text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return text;
}

}  // namespace

bool ReadLauncherProgram(const std::string& packagePath, std::string& program, std::string& fault) {
  Archive archive;
  if (!archive.Open(packagePath)) {
    fault = "not a 7z archive launchers can open";
    return false;
  }
  const CSzArEx& db = archive.Db();
  std::vector<CoderGraph> graphs(db.db.NumFolders);
  // Every folder is checked, not only the one holding the program, so any folder BuildFolderGraph
  // does not report as Supported makes the whole archive fail.
  for (std::uint32_t folder = 0; folder < db.db.NumFolders; ++folder) {
    GraphCheck check = BuildFolderGraph(db.db, folder, graphs[folder]);
    if (check != GraphCheck::Supported) {
      fault = check == GraphCheck::Unsupported ? "packed with a method launchers cannot unpack (use LZMA or LZMA2)"
                                               : "damaged (a folder description launchers refuse)";
      return false;
    }
  }
  std::wstring relative;
  // The single item must be a file whose name, taken as a relative path, equals the expected name
  // ignoring ASCII case.
  if (db.NumFiles != 1 || SzArEx_IsDir(&db, 0) || !ItemRelativePath(archive.ItemName(0), L"", relative, false) ||
      !SameIgnoringAsciiCase(relative, kSelfUpdateFileName)) {
    fault = std::string("holds ") +
            (db.NumFiles == 1 ? "\"" + Printable(archive.ItemName(0)) + "\"" : std::to_string(db.NumFiles) + " items") +
            "; launchers need exactly one file, " + kSelfUpdateFileName;
    return false;
  }
  const std::uint64_t size = SzArEx_GetFileSize(&db, 0);
  const std::uint32_t folder = db.FileToFolder[0];
  // A folder index outside the folder table is reported the same way as a zero size.
  if (size == 0 || folder >= db.db.NumFolders) {
    fault = std::string(kSelfUpdateFileName) + " is empty";
    return false;
  }
  if (size > kDefaultLauncherPackageLimit) {
    fault = std::string(kSelfUpdateFileName) + " is over 256 MiB";
    return false;
  }
  FolderStream stream;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  auto* data = reinterpret_cast<unsigned char*>(&bytes[0]);
  bool decoded = stream.OpenArchiveFolder(db, folder, graphs[folder], archive) == DecodeStatus::Ok;
  std::uint32_t crc = CRC_INIT_VAL;
  for (std::uint64_t done = 0; decoded && done < size;) {
    // Decodes in pieces of 65536 bytes, updating the CRC over each piece as it lands in bytes.
    std::size_t piece = size - done < kPieceBytes ? static_cast<std::size_t>(size - done) : kPieceBytes;
    decoded = stream.Read(data + done, piece) == DecodeStatus::Ok;
    crc = CrcUpdate(crc, data + done, piece);
    done += piece;
  }
  // The decoder must be exhausted, and the CRC must match both the file's stored CRC and the
  // folder's, wherever each is defined.
  decoded = decoded && stream.Remaining() == 0 &&
            (!SzBitWithVals_Check(&db.CRCs, 0) || CRC_GET_DIGEST(crc) == db.CRCs.Vals[0]) &&
            (!SzBitWithVals_Check(&db.db.FolderCRCs, folder) || CRC_GET_DIGEST(crc) == db.db.FolderCRCs.Vals[folder]);
  if (!decoded) {
    fault = "damaged: " + std::string(kSelfUpdateFileName) + " does not unpack to its stored CRC";
    return false;
  }
  // program is replaced only on success.
  program.swap(bytes);
  return true;
}
