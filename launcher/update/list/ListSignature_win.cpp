/*
 * Verifies ECDSA P-256 signatures through Windows CNG. A public point is first checked to be on
 * the curve, then imported as an ECC public blob, and the signature is checked against a SHA-256
 * digest. Handles live in scoped owners that close the provider and destroy the key when each call
 * returns. SystemSignatureVerifier plugs these into the verifier interface used for roots and
 * signature lines. CheckListSignature decodes a DER signature to raw r||s before verifying a whole
 * list.
 */
#include "launcher/update/list/ListSignature_win.h"

#include <bcrypt.h>

#include <cstring>
#include <vector>

#include "launcher/base/FastSha256.h"
#include "launcher/base/Sha256_win.h"
#include "launcher/base/Trace_win.h"
#include "launcher/update/list/P256Point.h"
#include "winlib/Handles_win.h"

namespace {

constexpr LONG kStatusUnsuccessful = static_cast<LONG>(0xC0000001);
constexpr LONG kStatusInvalidParameter = static_cast<LONG>(0xC000000D);
// Each coordinate of a P-256 point is 32 bytes, the length the blob header gives.
constexpr ULONG kCoordinateSize = 32;

// Traits for winlib::UniqueHandle: null is the empty value, and Close releases the handle with the
// matching CNG call.
struct AlgorithmTraits {
  using Type = BCRYPT_ALG_HANDLE;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { ::BCryptCloseAlgorithmProvider(h, 0); }
};

struct KeyTraits {
  using Type = BCRYPT_KEY_HANDLE;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { ::BCryptDestroyKey(h); }
};

using UniqueAlgorithm = winlib::UniqueHandle<AlgorithmTraits>;
using UniqueKey = winlib::UniqueHandle<KeyTraits>;

LONG ImportKey(const EcPoint& key, UniqueAlgorithm& algorithm, UniqueKey& publicKey) {
  // The curve check comes before CNG, so a point off the curve fails the same way on every system.
  if (!IsPointOnP256(key)) {
    TraceFailureCode("IsPointOnP256", "list key", static_cast<unsigned long>(kStatusInvalidParameter));
    return kStatusInvalidParameter;
  }
  NTSTATUS status = ::BCryptOpenAlgorithmProvider(algorithm.Put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
  // Negative NTSTATUS values are failures, and the status is passed up as it is.
  if (status < 0) {
    TraceFailureCode("BCryptOpenAlgorithmProvider", "ECDSA_P256", static_cast<unsigned long>(status));
    return status;
  }
  // BCRYPT_ECCKEY_BLOB header, then X and Y.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + key.size());
  // The magic marks a P-256 public key; key's bytes must be X then Y, each kCoordinateSize long.
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, kCoordinateSize};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, key.data(), key.size());
  status = ::BCryptImportKeyPair(algorithm.Get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, publicKey.Put(), blob.data(),
                                 static_cast<ULONG>(blob.size()), 0);
  if (status < 0) TraceFailureCode("BCryptImportKeyPair", "list key", static_cast<unsigned long>(status));
  return status;
}

}  // namespace

LONG ImportEcdsaP256Key(const EcPoint& key) {
  // The handles are closed on return, since only the import status is of use.
  UniqueAlgorithm algorithm;
  UniqueKey publicKey;
  return ImportKey(key, algorithm, publicKey);
}

LONG VerifyEcdsaP256(const EcPoint& key, const void* data, std::size_t size, const RawSignature& signature) {
  Sha256 hasher;
  Sha256Digest digest;
  // A hasher failure returns the generic unsuccessful status, never 0, so it never counts as
  // verified.
  if (!hasher.Update(data, size) || !hasher.Finish(digest)) return kStatusUnsuccessful;
  return VerifyEcdsaP256Digest(key, digest, signature);
}

LONG VerifyEcdsaP256Digest(const EcPoint& key, const Sha256Digest& digest, const RawSignature& signature) {
  UniqueAlgorithm algorithm;
  UniqueKey publicKey;
  NTSTATUS status = ImportKey(key, algorithm, publicKey);
  if (status < 0) return status;
  // Copies are made because BCryptVerifySignature takes non-const pointers to the hash and the
  // signature.
  RawSignature copy = signature;
  Sha256Digest hashed = digest;
  return ::BCryptVerifySignature(publicKey.Get(), nullptr, hashed.data(), static_cast<ULONG>(hashed.size()),
                                 copy.data(), static_cast<ULONG>(copy.size()), 0);
}

bool SystemSignatureVerifier::Digest(const std::string& data, Sha256Digest& digest) {
  FastSha256 hasher;
  hasher.Update(data.data(), data.size());
  // This always succeeds; it hashes with FastSha256, while VerifyEcdsaP256 hashes with Sha256.
  digest = hasher.Finish();
  return true;
}

bool SystemSignatureVerifier::Verify(const EcPoint& key, const Sha256Digest& digest, const RawSignature& signature) {
  // Only status 0 counts; any failure status, including a failed import, gives false.
  return VerifyEcdsaP256Digest(key, digest, signature) == 0;
}

SignatureCheck CheckListSignature(const EcPoint& key, const std::string& list, const std::string& signatureDer) {
  RawSignature raw;
  // A signature that is not valid DER is Invalid without reaching CNG.
  if (!RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(signatureDer.data()), signatureDer.size(), raw)) {
    return SignatureCheck::Invalid;
  }
  return VerifyEcdsaP256(key, list.data(), list.size(), raw) == 0 ? SignatureCheck::Verified : SignatureCheck::Invalid;
}
