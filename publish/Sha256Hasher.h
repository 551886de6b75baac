#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/update/apply/PatchManifest.h"

struct evp_md_ctx_st;

// SHA-256 fed piece by piece, with OpenSSL.
class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  bool Update(const unsigned char* data, std::uint64_t size);
  // False when OpenSSL failed at any step; the object is spent afterwards.
  bool Finish(PatchDigest& digest);

 private:
  evp_md_ctx_st* context_;
  bool ok_;
};

// The digest of bytes in memory (null with size 0 is an empty input).
PatchDigest Sha256OfBytes(const unsigned char* data, std::uint64_t size);
