/*
 * Wraps an OpenSSL digest context for incremental SHA-256; `ok_` is sticky, so after any failed
 * step every later call returns false, and Sha256OfBytes feeds one buffer through it.
 */
#include "publish/Sha256Hasher.h"

#include <openssl/evp.h>

Sha256Hasher::Sha256Hasher() : context_(EVP_MD_CTX_new()) {
  ok_ = context_ != nullptr && EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) == 1;
}

Sha256Hasher::~Sha256Hasher() { EVP_MD_CTX_free(context_); }

bool Sha256Hasher::Update(const unsigned char* data, std::uint64_t size) {
  // Size 0 skips OpenSSL, so null data with size 0 is accepted.
  if (ok_ && size != 0) ok_ = EVP_DigestUpdate(context_, data, static_cast<std::size_t>(size)) == 1;
  return ok_;
}

bool Sha256Hasher::Finish(PatchDigest& digest) {
  ok_ = ok_ && EVP_DigestFinal_ex(context_, digest.data(), nullptr) == 1;
  return ok_;
}

PatchDigest Sha256OfBytes(const unsigned char* data, std::uint64_t size) {
  PatchDigest digest{};
  Sha256Hasher hasher;
  hasher.Update(data, size);
  hasher.Finish(digest);
  return digest;
}
