/*
 * Wraps a CNG SHA-256 hash. The constructor opens the provider and a hash object, Update feeds
 * bytes, Finish writes the digest and destroys the hash, and the destructor closes whatever is
 * still open. A failed constructor leaves hash_ null, so every later call returns false.
 */
#include "launcher/base/Sha256_win.h"

#include "launcher/base/Trace_win.h"

namespace {

// NTSTATUS success and informational codes are non-negative; warnings and errors have the high bit
// set.
bool Succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

Sha256::Sha256() {
  NTSTATUS status = ::BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (!Succeeded(status)) {
    algorithm_ = nullptr;
    TraceFailureCode("BCryptOpenAlgorithmProvider", "SHA256", static_cast<unsigned long>(status));
    return;
  }
  // Null object buffer: the provider keeps the hash state itself (Windows 7 and later).
  status = ::BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0);
  if (!Succeeded(status)) {
    hash_ = nullptr;
    TraceFailureCode("BCryptCreateHash", "SHA256", static_cast<unsigned long>(status));
  }
}

Sha256::~Sha256() {
  if (hash_ != nullptr) ::BCryptDestroyHash(hash_);
  if (algorithm_ != nullptr) ::BCryptCloseAlgorithmProvider(algorithm_, 0);
}

bool Sha256::Update(const void* data, std::size_t size) {
  if (hash_ == nullptr) return false;
  const UCHAR* bytes = static_cast<const UCHAR*>(data);
  while (size > 0) {
    // BCryptHashData takes a ULONG length, so a large buffer goes in pieces of at most 0x40000000
    // bytes (1 GiB); a size of zero feeds nothing and returns true.
    ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    if (!Succeeded(::BCryptHashData(hash_, const_cast<UCHAR*>(bytes), piece, 0))) return false;
    bytes += piece;
    size -= piece;
  }
  return true;
}

bool Sha256::Finish(Sha256Digest& digest) {
  if (hash_ == nullptr) return false;
  bool ok = Succeeded(::BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0));
  ::BCryptDestroyHash(hash_);
  hash_ = nullptr;
  return ok;
}
