#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/base/Sha256Digest.h"

// What a caller asks of the download facility: one file, from where, into where, and what it
// has to be. Nothing in it says what the file is for; the caller knows that by its id.
struct DownloadRequest {
  DownloadRequest() = default;
  // One address into one file; the rest as the caller then sets it.
  DownloadRequest(std::string address, std::string file) : addresses{std::move(address)}, target(std::move(file)) {}

  // Where the file can be fetched, in order of preference: every address serves the same file
  // (the operator's server and its copies), so with an expected digest a part kept from one is
  // resumed from another.
  std::vector<std::string> addresses;
  // Where the whole file goes. Its part and what the part knows of itself lie beside it
  // (PartFile_win.h).
  std::string target;
  // The file's size when the caller can vouch for it (0: none): a body of another length is
  // not the file.
  std::int64_t declaredSize = 0;
  // What the caller expects the file to weigh without vouching for it (0: nothing known): it
  // counts for the progress until the server says how long the file is, and binds nothing.
  std::int64_t sizeHint = 0;
  // The most the file may hold, whatever the server announces (0: no limit of the caller's own).
  // Every body is held to the length its server announced and to the room on the drive.
  std::int64_t byteBudget = 0;
  // The file is accepted only with this digest.
  std::optional<Sha256Digest> expectedSha256;
  // Kept across attempts and runs: the part and what began it stay beside the target, and a
  // whole file checked earlier is found again instead of fetched.
  bool keep = false;
  // Tried once: a failed attempt is final, never retried, and ends no other download of the
  // batch (a root of the list's chain: the server's 404 is where the chain ends).
  bool tryOnce = false;
  // The caller's: it tells its downloads apart when they end.
  int callerId = 0;
  // A copy of the file that may lie on the player's disk (a folder filled from a USB stick or a
  // LAN share): taken, without a byte of network, when it has the declared size and the
  // expected digest; never changed, moved or deleted. Only with an expected digest.
  std::string localCopy;

  // What the progress counts the file as before an answer says: its size, else the hint.
  std::int64_t ExpectedSize() const { return declaredSize > 0 ? declaredSize : (sizeHint > 0 ? sizeHint : 0); }
};
