#pragma once

#include <cstdint>
#include <string>

#include "launcher/base/Sha256Digest.h"

// What a kept download knows of itself, in a small text file beside its part or its whole
// file, so that a later run can go on with it: the address the part began from, the whole
// file's length, the validator of the answer that began the part (ETag or Last-Modified) and,
// once the whole file was checked, its SHA-256. Lines "key=value", CR LF.
struct DownloadInfo {
  std::string url;
  std::int64_t length = 0;
  std::string validator;
  bool whole = false;  // the bytes were checked whole: `sha256` is their digest
  Sha256Digest sha256{};
};

std::string FormatDownloadInfo(const DownloadInfo& info);
// False for text that is not such a file (missing or malformed lines, a length below 1, a
// part without a validator): it is then worth nothing.
bool ParseDownloadInfo(const std::string& text, DownloadInfo& info);

// Whether a kept download serves a request for its target: the declared size when one was
// given (0: none), the expected digest of a whole file when one is given (null: none). The
// address does not count: any address of the same file may go on with a part, and the answer's
// validator still has to name the same bytes before a part is resumed.
bool DownloadInfoFits(const DownloadInfo& info, std::int64_t declaredSize, const Sha256Digest* expectedSha256);

// What a kept download is worth to a new attempt, from what lies on disk: its sidecar
// (null when there is none that fits the request), the length of the target and of the part
// (-1 when absent), and the digest the file must have (null: none given).
struct KeptDownload {
  std::int64_t bytes = 0;     // usable bytes; 0: nothing of it is
  bool whole = false;         // a whole file, to be checked against `expected` and used as it is
  bool dropLastByte = false;  // keep all but the last byte of the part, and ask for that one
  bool fromTarget = false;    // with dropLastByte: the bytes lie as the target, to become the part
};
// A file can be taken as whole without asking the server only against the digest the list
// gives: the sidecar's own digest, or a part of the file's length, could have been put there
// by anyone who can write the game folder. Without one, a whole part is resumed from its last
// byte, so the server's answer to the part's validator decides whether the rest is the same
// file (a part of another file is fetched anew); a file kept whole goes the same way when its
// sidecar still names the validator that began it, and is fetched again when it does not.
KeptDownload JudgeKeptDownload(const DownloadInfo* fitting, std::int64_t targetLength, std::int64_t partLength,
                               const Sha256Digest* expected);
