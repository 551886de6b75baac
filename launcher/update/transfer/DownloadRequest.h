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
  // The file's size as the caller knows it (0: unknown): a body of another length is not the
  // file. A declared size is also the download's byte budget.
  std::int64_t declaredSize = 0;
  // Without a declared size, the most the file may hold. A download needs one or the other:
  // without a budget it could fill the disk before anything refused it.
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

  // The most bytes the file may hold: the declared size, or the budget without one.
  std::int64_t Budget() const { return declaredSize > 0 ? declaredSize : byteBudget; }
};
