#pragma once

#include <cstdint>
#include <string>

#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/SignatureFormats.h"

// The operator's side of the signature, with OpenSSL's libcrypto: keys, signing, and a
// check that takes a signature only in the form the launcher takes it.

// A new P-256 key pair: the private key (PKCS#8 PEM, readable by its owner only) and the
// public key as a PEM "PUBLIC KEY".
bool GenerateKeyPair(const std::string& privatePath, const std::string& publicPath, std::string& error);

// ECDSA with SHA-256 over `data`, DER-encoded, as `openssl dgst -sha256 -sign` writes it.
bool SignBytes(const std::string& privateKeyPath, const std::string& data, std::string& signatureDer,
               std::string& error);

// Verified only when `signatureDer` is a signature the launcher accepts: strict DER turned
// into r and s the launcher's way, then checked with `key`.
SignatureCheck CheckSignature(const EcPoint& key, const std::string& data, const std::string& signatureDer);

Sha256Bytes Sha256Of(const std::string& data);
// Streams the file; false when it cannot be read.
bool Sha256OfFile(const std::string& path, Sha256Bytes& digest, std::uint64_t& size);
