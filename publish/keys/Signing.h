#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "launcher/base/Sha256Digest.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/RootChain.h"
#include "launcher/update/list/SignatureFormats.h"

// The operator's side of the signature, with OpenSSL's libcrypto: keys, signing, and a
// check that takes a signature only in the form the launcher takes it.

// The passphrase of an encrypted private key. It comes from a file or an environment
// variable named on the command line, never from a terminal: the tool runs unattended. Its
// bytes are wiped when it goes.
struct Passphrase {
  Passphrase() = default;
  Passphrase(const Passphrase& other);
  Passphrase& operator=(const Passphrase& other);
  ~Passphrase();

  bool given = false;
  std::string text;
};
// Overwrites the bytes of `text`, all it ever held, and empties it.
void WipeText(std::string& text);

// A passphrase source of the options: "--passphrase-file FILE" (readable by its owner
// only: a file others can read is refused) or "--passphrase-env NAME" (the variable is
// wiped and removed from the environment once read, so no program the tool starts sees it).
// A file's one final line break is not part of the passphrase. False after saying why on
// `err`.
bool ReadPassphrase(const std::string& option, const std::string& value, Passphrase& passphrase, std::ostream& err);
// From the file named by --passphrase-file or the environment variable named by
// --passphrase-env (`file`, `environmentName`), at most one of them, as ReadPassphrase reads
// them; neither gives no passphrase.
bool LoadPassphrase(const std::string& file, const std::string& environmentName, Passphrase& passphrase,
                    std::ostream& err);

// A new P-256 key pair: the private key as PKCS#8 PEM (encrypted with AES-256 under a key
// made from `encryptWith` by scrypt, N 2^14, r 8, p 5, when given), readable by its owner
// only, and the public key as a PEM "PUBLIC KEY". Neither file may exist yet, not even as a
// symbolic link: a key is never overwritten and never written through a link.
bool GenerateKeyPair(const std::string& privatePath, const std::string& publicPath, const Passphrase* encryptWith,
                     std::string& error);

// A private key the launcher can check signatures of: P-256 only. Any other key is refused
// with its curve or type named.
class SigningKey {
 public:
  SigningKey();
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  // An encrypted key needs `passphrase`; without one the load fails at once, naming the
  // options that give it.
  bool Load(const std::string& path, const Passphrase& passphrase, std::string& error);
  // ECDSA with SHA-256 over `data`, DER-encoded, as `openssl dgst -sha256 -sign` writes it.
  bool Sign(const std::string& data, std::string& signatureDer, std::string& error) const;
  // The public half's point, as roots and signature lines name the key.
  bool PublicPoint(EcPoint& point) const;
  // Empty, or how cheaply the loaded key file is encrypted (few rounds of its key
  // derivation), for a warning: whoever takes the file can try passphrases fast.
  const std::string& Weakness() const { return weakness_; }

 private:
  struct Key;
  std::unique_ptr<Key> key_;
  std::string weakness_;
};

// Verified only when `signatureDer` is a signature the launcher accepts: strict DER turned
// into r and s the launcher's way, then checked with `key`.
SignatureCheck CheckSignature(const EcPoint& key, const std::string& data, const std::string& signatureDer);

// The launcher's rules of roots and signature lines, checked with libcrypto.
class LibcryptoVerifier : public SignatureVerifier {
 public:
  bool Digest(const std::string& data, Sha256Digest& digest) override;
  bool Verify(const EcPoint& key, const Sha256Digest& digest, const RawSignature& signature) override;
};

// SHA-256 over bytes that arrive in pieces.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  bool Update(const void* data, std::size_t size);
  bool Finish(Sha256Digest& digest);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

Sha256Digest Sha256Of(const std::string& data);
// The same for bytes in memory, of any size (a mapped file).
Sha256Digest Sha256Of(const unsigned char* data, std::uint64_t size);
// Streams the file; false when it cannot be read.
bool Sha256OfFile(const std::string& path, Sha256Digest& digest, std::uint64_t& size);
