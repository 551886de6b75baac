#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "launcher/update/transfer/DownloadInfo.h"
#include "winlib/Handles_win.h"

class FastSha256;

// The part of a download and what it knows of itself. A target T has its part T.ltpart while
// it comes, and, for a download kept across runs, T.ltinfo (the sidecar) saying what began the
// part or, once the whole file was checked, its digest. The part becomes T only when whole and
// checked. Paths are ANSI; the files are reached in the long-path form, so a target near the
// path limit still has its part and sidecar.

// The part of a target.
std::string PartPathOf(const std::string& target);
// Reads T.ltinfo; false when there is none worth reading.
bool ReadDownloadInfo(const std::string& target, DownloadInfo& info);
bool WriteDownloadInfo(const std::string& target, const DownloadInfo& info);
// Deletes T.ltinfo: the part can then not be resumed by a later run.
void RemoveDownloadInfo(const std::string& target);
// Deletes T.ltpart and T.ltinfo (and T itself when `whole`).
void ForgetDownload(const std::string& target, bool whole);
// Deletes one file of a download; one already gone is no failure.
void DeleteDownloadFile(const std::string& path);
// A file's size; -1 when it is not there (or is a folder).
std::int64_t FileSizeOf(const std::string& path);
// Cuts T.ltpart to `length` bytes; false when it could not be.
bool TruncatePart(const std::string& target, std::int64_t length);
// Makes a whole file kept as the target its part again, to be resumed.
bool TargetBackToPart(const std::string& target);
// The bytes the drive of a target's folder can still take for this user; -1 when the system
// cannot tell.
std::int64_t FreeBytesBeside(const std::string& target);

// One attempt's hold on the part of a target: the part opened to begin it, to go on with it
// or to read a whole file back, then put in place of the target or dropped.
class PartFile {
 public:
  explicit PartFile(const std::string& target);
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  const std::string& Target() const { return target_; }
  // The part's length on disk; -1 when there is none.
  std::int64_t Length() const;
  bool IsOpen() const { return static_cast<bool>(file_); }
  HANDLE Handle() const { return file_.Get(); }

  // The part anew, empty. False with the system's error.
  bool Begin(DWORD& error);
  // The part as it is, to append at its end, which must be `offset`. False with the system's
  // error (the part is then closed).
  bool Resume(std::int64_t offset, DWORD& error);
  // A whole file kept earlier, to read back: the target itself, or a part whose move failed.
  bool OpenWhole(bool asTarget);
  // The part once more, to read back what this handle writes (shared with it).
  winlib::UniqueFileHandle OpenReader() const;
  // Feeds the open file from its start to `hash`; false when it could not be read or
  // `stopping` said so.
  bool Hash(FastSha256& hash, const std::function<bool()>& stopping);
  // The part becomes the file at `path` (a whole file another fetch made), opened at its end,
  // which must be `length`. False with the system's error (the part is then closed).
  bool ReplaceWith(const std::string& path, std::int64_t length, DWORD& error);
  // Puts the open part in place of the target, in one step: through its own handle where the
  // system allows it, else by name once it is closed. False with the system's error when
  // neither could: the part stays (closed).
  bool PutInPlace(DWORD& error);
  void Close() { file_.Reset(); }

  // For a download kept across runs, the sidecar: what began the part (the address, the whole
  // file's length and the answer's validator), so that a later run asks for the rest of the
  // same file. Without a validator nothing could tie the rest to the part: no sidecar then.
  void NoteBeginning(const std::string& address, std::int64_t length, const std::string& validator);
  // The whole file's digest, so that a part whose move fails is found again whole, and the
  // validator of the answer that began it, so that without a digest to hold it to a later run
  // can ask the server whether it is still that file.
  void NoteWhole(const std::string& address, std::int64_t length, const Sha256Digest& digest,
                 const std::string& validator);
  // Drops the part alone (a download not kept has no sidecar).
  void Drop();

 private:
  std::string target_;
  std::wstring partPath_;  // long-path form
  winlib::UniqueFileHandle file_;
};
