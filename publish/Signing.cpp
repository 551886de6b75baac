/*
 * Key generation, signing and signature checking on top of libcrypto. Keys, contexts and files are
 * held in unique_ptr types whose deleters call the matching free function, so every early return
 * releases them. SignBytes produces a DER signature from a PEM private key. CheckSignature first
 * parses the DER with the launcher's RawSignatureFromDer, re-encodes the resulting r and s, and
 * only then verifies, so a signature passes only in the form the launcher reads. The hash
 * functions are one-shot and streaming SHA-256.
 */
#include "publish/Signing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

namespace {

struct PkeyDeleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
struct SigDeleter {
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;
using File = std::unique_ptr<FILE, FileCloser>;

// Takes the oldest queued OpenSSL error as text; an empty queue gives "unknown error".
std::string OpensslError() {
  unsigned long code = ERR_get_error();
  if (code == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// O_CREAT applies `mode` only to a new file; fchmod also sets it on a file that already existed,
// so writing a key over an old file still leaves the requested mode.
File OpenForWriting(const std::string& path, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return nullptr;
  ::fchmod(fd, mode);
  return File(::fdopen(fd, "wb"));
}

}  // namespace

bool GenerateKeyPair(const std::string& privatePath, const std::string& publicPath, std::string& error) {
  Pkey key(EVP_EC_gen("P-256"));
  if (!key) {
    error = "cannot make a P-256 key: " + OpensslError();
    return false;
  }
  // The private key is written unencrypted, as the null cipher arguments ask; fflush surfaces
  // write errors before the File closes on scope exit. If the public file then fails, the private
  // file stays written.
  File privateFile = OpenForWriting(privatePath, 0600);
  if (!privateFile || PEM_write_PrivateKey(privateFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      std::fflush(privateFile.get()) != 0) {
    error = "cannot write " + privatePath;
    return false;
  }
  File publicFile = OpenForWriting(publicPath, 0644);
  if (!publicFile || PEM_write_PUBKEY(publicFile.get(), key.get()) != 1 || std::fflush(publicFile.get()) != 0) {
    error = "cannot write " + publicPath;
    return false;
  }
  return true;
}

bool SignBytes(const std::string& privateKeyPath, const std::string& data, std::string& signatureDer,
               std::string& error) {
  File file(std::fopen(privateKeyPath.c_str(), "rb"));
  if (!file) {
    error = "cannot read " + privateKeyPath;
    return false;
  }
  Pkey key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  // Only an EC key of 256 bits is accepted; other key types are refused before any signing.
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC || EVP_PKEY_get_bits(key.get()) != 256) {
    error = privateKeyPath + " holds no P-256 private key";
    return false;
  }
  MdCtx ctx(EVP_MD_CTX_new());
  // EVP_DigestSign runs twice: first without a buffer to learn the largest signature size, then to
  // sign; the result is shrunk to the real length because DER encodes r and s as integers of
  // varying length.
  std::size_t size = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(data.data()), data.size()) !=
          1) {
    error = "cannot sign: " + OpensslError();
    return false;
  }
  std::string der(size, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(&der[0]), &size,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    error = "cannot sign: " + OpensslError();
    return false;
  }
  der.resize(size);
  signatureDer = der;
  return true;
}

SignatureCheck CheckSignature(const EcPoint& key, const std::string& data, const std::string& signatureDer) {
  RawSignature raw;
  if (!RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(signatureDer.data()), signatureDer.size(), raw)) {
    return SignatureCheck::Invalid;
  }
  // The point back into a SubjectPublicKeyInfo, so libcrypto reads the very key the
  // launcher would import.
  static const unsigned char prefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                         0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                         0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
  std::string spki(reinterpret_cast<const char*>(prefix), sizeof prefix);
  spki.append(reinterpret_cast<const char*>(key.data()), key.size());
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(spki.data());
  Pkey publicKey(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(spki.size())));
  if (!publicKey) return SignatureCheck::Invalid;

  // ECDSA_SIG_set0 takes ownership of r and s only on success; on failure they are freed here, and
  // BN_free ignores null.
  std::unique_ptr<ECDSA_SIG, SigDeleter> sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(raw.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(raw.data() + 32, 32, nullptr);
  if (!sig || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return SignatureCheck::Invalid;
  }
  unsigned char* canonical = nullptr;
  // Re-encoding r and s gives one canonical DER form, so libcrypto verifies exactly the values the
  // launcher extracted, not whatever encoding the input used.
  int canonicalSize = i2d_ECDSA_SIG(sig.get(), &canonical);
  if (canonicalSize <= 0) return SignatureCheck::Invalid;
  MdCtx ctx(EVP_MD_CTX_new());
  int result = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, publicKey.get()) == 1
                   ? EVP_DigestVerify(ctx.get(), canonical, static_cast<std::size_t>(canonicalSize),
                                      reinterpret_cast<const unsigned char*>(data.data()), data.size())
                   : -1;
  OPENSSL_free(canonical);
  // Clearing the queue keeps a failed verification from appearing in a later OpensslError message.
  ERR_clear_error();
  // Only 1 from EVP_DigestVerify counts; 0, a negative result or a failed context give Invalid, so
  // this function returns only Verified or Invalid.
  return result == 1 ? SignatureCheck::Verified : SignatureCheck::Invalid;
}

bool Sha256OfFile(const std::string& path, Sha256Bytes& digest, std::uint64_t& size) {
  File file(std::fopen(path.c_str(), "rb"));
  MdCtx ctx(EVP_MD_CTX_new());
  // Reads 64 KiB at a time and counts bytes itself; an empty file gives the digest of empty input
  // with size 0, and `size` is written only on success.
  if (!file || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return false;
  std::uint64_t total = 0;
  unsigned char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    if (EVP_DigestUpdate(ctx.get(), buffer, got) != 1) return false;
    total += got;
  }
  // ferror separates a read failure from end of file, since either ends the loop.
  if (std::ferror(file.get()) || EVP_DigestFinal_ex(ctx.get(), digest.data(), nullptr) != 1) return false;
  size = total;
  return true;
}

Sha256Bytes Sha256Of(const std::string& data) {
  Sha256Bytes digest{};
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data());
  return digest;
}
