#include "launcher/archive/ArchiveReader_win.h"

#include <windows.h>

#include "7zCrc.h"

namespace {

constexpr size_t kLookBufferBytes = 1 << 18;
constexpr DWORD kReadPieceBytes = 1 << 22;

void* HeapAllocate(ISzAllocPtr, size_t size) {
  if (size == 0) return nullptr;
  return ::HeapAlloc(::GetProcessHeap(), 0, size);
}

void HeapRelease(ISzAllocPtr, void* address) {
  if (address != nullptr) ::HeapFree(::GetProcessHeap(), 0, address);
}

// Long-lived tables and temporary buffers both live on the process heap.
const ISzAlloc kHeap = {HeapAllocate, HeapRelease};

// The SDK fills one shared table; a function-local static is initialised once even when
// two threads extract at the same time.
void EnsureCrcTable() {
  static const bool ready = (CrcGenerateTable(), true);
  (void)ready;
}

unsigned ProcessorCount() {
  SYSTEM_INFO system;
  ::GetSystemInfo(&system);
  return system.dwNumberOfProcessors;
}

}  // namespace

ArchiveReader::ArchiveReader() {
  FileInStream_CreateVTable(&file_);
  File_Construct(&file_.file);
  file_.wres = 0;
  // Exact reads: the reader never asks the file for more than it needs.
  LookToRead2_CreateVTable(&look_, False);
  look_.realStream = &file_.vt;
  look_.buf = nullptr;
  look_.bufSize = 0;
  LookToRead2_INIT(&look_);
  SzArEx_Init(&archive_);
}

ArchiveReader::~ArchiveReader() {
  SzArEx_Free(&archive_, &kHeap);
  HeapRelease(&kHeap, look_.buf);
  File_Close(&file_.file);
}

int ArchiveReader::Open(const char* path) {
  if (archiveOpen_ || InFile_Open(&file_.file, path) != 0) return -1;
  look_.buf = static_cast<Byte*>(HeapAllocate(&kHeap, kLookBufferBytes));
  if (look_.buf == nullptr) return SZ_ERROR_MEM;
  look_.bufSize = kLookBufferBytes;
  EnsureCrcTable();
  SRes result = SzArEx_Open(&archive_, &look_.vt, &kHeap, &kHeap);
  if (result != SZ_OK) return result;
  // An archive may leave out the names altogether; the reader would then read through null.
  if (archive_.NumFiles != 0 && archive_.FileNameOffsets == nullptr) return SZ_ERROR_ARCHIVE;
  archiveOpen_ = true;
  return SZ_OK;
}

bool ArchiveReader::ItemName(std::uint32_t index, std::wstring& name) const {
  static_assert(sizeof(wchar_t) == sizeof(UInt16), "stored names are UTF-16");
  name.clear();
  if (archive_.FileNameOffsets == nullptr) return false;
  size_t units = SzArEx_GetFileNameUtf16(&archive_, index, nullptr);
  if (units == 0) return false;
  name.resize(units);
  SzArEx_GetFileNameUtf16(&archive_, index, reinterpret_cast<UInt16*>(&name[0]));
  name.resize(units - 1);
  return true;
}

bool ArchiveReader::ItemCrc(std::uint32_t index, std::uint32_t& crc) const {
  if (!SzBitWithVals_Check(&archive_.CRCs, index)) return false;
  crc = archive_.CRCs.Vals[index];
  return true;
}

bool ArchiveReader::FolderCrc(std::uint32_t folder, std::uint32_t& crc) const {
  if (!SzBitWithVals_Check(&archive_.db.FolderCRCs, folder)) return false;
  crc = archive_.db.FolderCRCs.Vals[folder];
  return true;
}

GraphCheck ArchiveReader::FolderGraph(std::uint32_t folder, CoderGraph& graph) const {
  return BuildFolderGraph(archive_.db, folder, graph);
}

DecodeStatus ArchiveReader::OpenFolder(std::uint32_t folder, const CoderGraph& graph, FolderStream& stream) {
  static const DecodeResources machine = DecodeResourcesFor(ProcessorCount());
  return stream.OpenArchiveFolder(archive_, folder, graph, *this, machine);
}

// At the offset given, not the file's position: decoding threads read beside this one.
bool ArchiveReader::ReadAt(std::uint64_t offset, unsigned char* data, std::size_t size) {
  while (size != 0) {
    DWORD piece = size < kReadPieceBytes ? static_cast<DWORD>(size) : kReadPieceBytes;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(file_.file.handle, data, piece, &got, &at) || got == 0) return false;
    data += got;
    size -= got;
    offset += got;
  }
  return true;
}
