#pragma once

#include <windows.h>
#include <bcrypt.h>

#include <cstddef>

#include "launcher/base/Sha256Digest.h"

// SHA-256 fed piece by piece, through the system's own cryptography (CNG). Built from the
// create/hash/finish calls that Windows has had since Vista; the one-call form needs 10.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False when the system could not make a hash object; Update and Finish then fail too.
  bool Ready() const { return hash_ != nullptr; }
  bool Update(const void* data, std::size_t size);
  // The digest of everything fed so far; the object is spent afterwards.
  bool Finish(Sha256Digest& digest);

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};
