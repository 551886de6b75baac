#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/RootChain.h"
#include "launcher/update/list/SignatureFormats.h"

// ECDSA P-256 with SHA-256 through the system's own cryptography (CNG), available from
// Vista on; the launcher carries no cryptographic library of its own.

// The status of importing `key` as an ECDSA P-256 public key: 0 when the system takes it,
// STATUS_INVALID_PARAMETER (0xC000000D) when it is no point of the curve, whatever the
// system would say (Wine's CNG takes any coordinates), any other failure status of the
// system's import.
LONG ImportEcdsaP256Key(const EcPoint& key);

// The status of BCryptVerifySignature for a raw r||s signature over the SHA-256 digest of
// `data`: 0 when it verifies, STATUS_INVALID_SIGNATURE (0xC000A000) when it does not, any
// other failure status when the key could not be imported.
LONG VerifyEcdsaP256(const EcPoint& key, const void* data, std::size_t size, const RawSignature& signature);

// The same over a digest made already.
LONG VerifyEcdsaP256Digest(const EcPoint& key, const Sha256Digest& digest, const RawSignature& signature);

// The rules of roots and signature lines with the system's ECDSA (each point checked first)
// and the launcher's own SHA-256.
class SystemSignatureVerifier : public SignatureVerifier {
 public:
  bool Digest(const std::string& data, Sha256Digest& digest) override;
  bool Verify(const EcPoint& key, const Sha256Digest& digest, const RawSignature& signature) override;
};

// `signatureDer` as openssl writes it, checked against exactly `list`. A signature that is
// not well-formed DER is Invalid, never passed on.
SignatureCheck CheckListSignature(const EcPoint& key, const std::string& list, const std::string& signatureDer);
