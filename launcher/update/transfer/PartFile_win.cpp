/*
 * Keeps the files of one download on disk: the target T, its part T plus the part suffix, and its
 * sidecar T plus the info suffix. All of them are reached through wide long-path names made from
 * ANSI paths. Free functions read, write, measure and delete these files. PartFile holds one
 * handle to the part at a time: opened fresh (Begin), at its end (Resume), swapped for another
 * file (ReplaceWith) or read back whole (OpenWhole), then moved onto the target (PutInPlace) or
 * deleted (Drop). The sidecar lets a later run resume a part or find a whole file again.
 */
#include "launcher/update/transfer/PartFile_win.h"

#include <memory>

#include "launcher/base/FastSha256.h"
#include "launcher/base/ItemPaths.h"
#include "launcher/base/OpenFileRename_win.h"
#include "launcher/base/TemporaryNames.h"
#include "launcher/base/Trace_win.h"
#include "winlib/AnsiText_win.h"

namespace {

// A sidecar is a few lines; anything larger is not one.
constexpr LONGLONG kInfoMaxBytes = 64 * 1024;
// Reading back a kept file to hash it.
constexpr DWORD kRehashChunk = 65536;

// Every Win32 call below takes this form: the ANSI path is widened, then turned into its long-path
// form.
std::wstring SystemPath(const std::string& path) { return LongPathForm(winlib::WideFromAnsi(path)); }

std::string InfoPathOf(const std::string& target) { return target + kDownloadInfoSuffix; }

}  // namespace

void DeleteDownloadFile(const std::string& path) {
  std::wstring system = SystemPath(path);
  // Only errors other than "not there" are traced, and nothing is returned, so callers cannot tell
  // a failed delete from a done one.
  if (!::DeleteFileW(system.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND &&
      ::GetLastError() != ERROR_PATH_NOT_FOUND) {
    TraceFailure("DeleteFileW", system.c_str());
  }
}

std::string PartPathOf(const std::string& target) { return target + kDownloadPartSuffix; }

std::int64_t FileSizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // -1 also covers any failure of the attribute query, not only a missing file.
  if (!::GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  // The two 32-bit halves are joined: high 1 and low 5 give 4294967301.
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool TruncatePart(const std::string& target, std::int64_t length) {
  // No sharing, and OPEN_EXISTING: the call fails while another handle holds the part, and it
  // never creates a missing part.
  winlib::UniqueFileHandle file(::CreateFileW(SystemPath(PartPathOf(target)).c_str(), GENERIC_WRITE, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER end;
  end.QuadPart = length;
  // The handle is tested first, so a failed open never reaches the pointer calls.
  return file && ::SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.Get());
}

bool TargetBackToPart(const std::string& target) {
  // Any stale part already there is overwritten.
  return ::MoveFileExW(SystemPath(target).c_str(), SystemPath(PartPathOf(target)).c_str(), MOVEFILE_REPLACE_EXISTING) !=
         FALSE;
}

std::int64_t FreeBytesBeside(const std::string& target) {
  // Everything up to and including the last backslash, so "C:\dl\a.zip" gives "C:\dl\". With no
  // backslash, npos + 1 wraps to 0, the folder is empty and -1 is returned.
  std::string folder = target.substr(0, target.find_last_of('\\') + 1);
  ULARGE_INTEGER free = {};
  if (folder.empty() || !::GetDiskFreeSpaceExW(SystemPath(folder).c_str(), &free, nullptr, nullptr)) return -1;
  // The free-byte count is unsigned, so it is clamped before it is returned as signed.
  return free.QuadPart > static_cast<ULONGLONG>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(free.QuadPart);
}

bool ReadDownloadInfo(const std::string& target, DownloadInfo& info) {
  winlib::UniqueFileHandle file(::CreateFileW(SystemPath(InfoPathOf(target)).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size = {};
  // An empty sidecar or one over 64 KiB is rejected before any buffer is made, which also keeps
  // the DWORD cast below in range.
  if (!file || !::GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > kInfoMaxBytes) {
    return false;
  }
  std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  // A short read counts as failure, just as a failed read does.
  if (!::ReadFile(file.Get(), &text[0], static_cast<DWORD>(text.size()), &read, nullptr) || read != text.size()) {
    return false;
  }
  return ParseDownloadInfo(text, info);
}

bool WriteDownloadInfo(const std::string& target, const DownloadInfo& info) {
  std::string text = FormatDownloadInfo(info);
  DownloadInfo check;
  // A value that cannot be kept (a line break in the address) is not written at all.
  if (!ParseDownloadInfo(text, check)) {
    DeleteDownloadFile(InfoPathOf(target));
    return false;
  }
  std::wstring path = SystemPath(InfoPathOf(target));
  winlib::UniqueFileHandle file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!file || !::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    TraceFailure("WriteFile", path.c_str());
    // The handle was opened with no sharing, so it is closed first; otherwise the delete below
    // could not remove the partial file.
    file.Reset();
    ::DeleteFileW(path.c_str());
    return false;
  }
  return true;
}

void RemoveDownloadInfo(const std::string& target) { DeleteDownloadFile(InfoPathOf(target)); }

void ForgetDownload(const std::string& target, bool whole) {
  // The sidecar goes first: a part left behind by a failed delete is then no longer tied to a
  // validator.
  DeleteDownloadFile(InfoPathOf(target));
  DeleteDownloadFile(PartPathOf(target));
  if (whole) DeleteDownloadFile(target);
}

PartFile::PartFile(const std::string& target) : target_(target), partPath_(SystemPath(PartPathOf(target))) {}

std::int64_t PartFile::Length() const { return FileSizeOf(PartPathOf(target_)); }

bool PartFile::Begin(DWORD& error) {
  // CREATE_ALWAYS empties any existing part. FILE_SHARE_READ lets OpenReader open a second handle
  // while others are shut out. DELETE access is asked for so that the handle itself can be renamed
  // later.
  file_.Reset(::CreateFileW(partPath_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file_) return true;
  error = ::GetLastError();
  return false;
}

bool PartFile::Resume(std::int64_t offset, DWORD& error) {
  file_.Reset(::CreateFileW(partPath_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER end = {};
  // Moving to FILE_END yields the length in `end`. A 1000-byte part resumes at offset 1000 and
  // fails at 999.
  if (file_ && ::SetFilePointerEx(file_.Get(), end, &end, FILE_END) && end.QuadPart == offset) return true;
  error = ::GetLastError();
  file_.Reset();
  return false;
}

bool PartFile::ReplaceWith(const std::string& path, std::int64_t length, DWORD& error) {
  // The handle is closed first so that the move can replace the part.
  file_.Reset();
  if (!::MoveFileExW(SystemPath(path).c_str(), partPath_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = ::GetLastError();
    return false;
  }
  return Resume(length, error);
}

bool PartFile::OpenWhole(bool asTarget) {
  const std::wstring path = asTarget ? SystemPath(target_) : partPath_;
  // No write access: the whole file is only read back and then moved.
  file_.Reset(::CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(file_);
}

winlib::UniqueFileHandle PartFile::OpenReader() const {
  // This handle must share write and delete access, because the attempt's own handle already holds
  // both.
  return winlib::UniqueFileHandle(::CreateFileW(partPath_.c_str(), GENERIC_READ,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool PartFile::Hash(FastSha256& hash, const std::function<bool()>& stopping) {
  std::unique_ptr<char[]> buffer(new char[kRehashChunk]);
  LARGE_INTEGER start = {};
  // Each call rewinds to the start, so the hash always covers the whole file. The caller's stop is
  // checked before each 64 KiB read, and a read of 0 bytes ends the loop.
  if (!file_ || !::SetFilePointerEx(file_.Get(), start, nullptr, FILE_BEGIN)) return false;
  for (;;) {
    if (stopping()) return false;
    DWORD got = 0;
    if (!::ReadFile(file_.Get(), buffer.get(), kRehashChunk, &got, nullptr)) return false;
    if (got == 0) return true;
    hash.Update(buffer.get(), got);
  }
}

bool PartFile::PutInPlace(DWORD& error) {
  std::wstring target = SystemPath(target_);
  bool renamed = !target.empty() && RenameOpenFile(file_.Get(), target);
  // The handle is closed whether or not the rename worked; the move by name runs only when the
  // rename did not.
  file_.Reset();
  if (renamed || ::MoveFileExW(partPath_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  error = ::GetLastError();
  return false;
}

void PartFile::NoteBeginning(const std::string& address, std::int64_t length, const std::string& validator) {
  DownloadInfo info;
  info.url = address;
  info.length = length;
  info.validator = validator;
  // Without a validator, or when the write fails, no sidecar is left, so a later run cannot resume
  // the part.
  if (validator.empty() || !WriteDownloadInfo(target_, info)) RemoveDownloadInfo(target_);
}

void PartFile::NoteWhole(const std::string& address, std::int64_t length, const Sha256Digest& digest,
                         const std::string& validator) {
  DownloadInfo info;
  info.url = address;
  info.length = length;
  info.validator = validator;
  info.whole = true;
  info.sha256 = digest;
  // The result is ignored: a failed write leaves no sidecar, because WriteDownloadInfo deletes it.
  WriteDownloadInfo(target_, info);
}

// Only the part is deleted; the sidecar and target stay, and a failed delete is not traced.
void PartFile::Drop() { ::DeleteFileW(partPath_.c_str()); }
