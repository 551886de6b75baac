#include "publish/keys/Signing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

namespace {

constexpr std::size_t kMaxPassphraseBytes = 1024;

struct PkeyDeleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BioDeleter {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
struct SigDeleter {
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;
using File = std::unique_ptr<FILE, FileCloser>;

std::string OpensslError() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// A key file made by this run: created only where nothing is, not even a dangling link,
// and removed again unless the run completes.
class NewKeyFile {
 public:
  NewKeyFile() = default;
  ~NewKeyFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_ && !path_.empty()) ::unlink(path_.c_str());
  }
  NewKeyFile(const NewKeyFile&) = delete;
  NewKeyFile& operator=(const NewKeyFile&) = delete;

  bool Create(const std::string& path, mode_t mode, std::string& error) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ < 0) {
      error = errno == EEXIST ? path + " exists already (a file or a link); a key file is never overwritten"
                              : path + ": " + std::strerror(errno);
      return false;
    }
    path_ = path;
    // The umask may have taken bits away, never added any; make the mode exact.
    ::fchmod(fd_, mode);
    return true;
  }

  // Writes through a BIO on the descriptor, then makes it durable.
  template <typename Writer>
  bool Write(Writer write, std::string& error) {
    Bio bio(BIO_new_fd(fd_, BIO_NOCLOSE));
    if (!bio || !write(bio.get()) || BIO_flush(bio.get()) != 1 || ::fsync(fd_) != 0) {
      error = "cannot write " + path_ + ": " + OpensslError();
      return false;
    }
    return true;
  }

  bool Finish(std::string& error) {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      error = "cannot write " + path_ + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  void Keep() { kept_ = true; }

 private:
  int fd_ = -1;
  std::string path_;
  bool kept_ = false;
};

// Hands the passphrase to libcrypto, or refuses at once: libcrypto's own default would ask
// on the terminal.
struct PassphraseRequest {
  const Passphrase* passphrase;
  bool asked = false;
};

int GivePassphrase(char* buffer, int size, int, void* context) {
  auto* request = static_cast<PassphraseRequest*>(context);
  request->asked = true;
  const Passphrase& p = *request->passphrase;
  if (!p.given || p.text.size() > static_cast<std::size_t>(size)) return -1;
  std::memcpy(buffer, p.text.data(), p.text.size());
  return static_cast<int>(p.text.size());
}

}  // namespace

bool LoadPassphrase(const std::string& file, const std::string& environmentName, Passphrase& passphrase,
                    std::ostream& err) {
  passphrase = Passphrase{};
  if (!file.empty() && !environmentName.empty()) {
    err << "give the passphrase with one of --passphrase-file and --passphrase-env\n";
    return false;
  }
  std::string text;
  if (!file.empty()) {
    File in(std::fopen(file.c_str(), "rb"));
    char buffer[kMaxPassphraseBytes + 2];
    std::size_t got = in ? std::fread(buffer, 1, sizeof buffer, in.get()) : 0;
    if (!in || std::ferror(in.get()) || got > kMaxPassphraseBytes + 1) {
      err << "cannot read a passphrase from " << file << " (or it is over 1 KiB)\n";
      return false;
    }
    text.assign(buffer, got);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
  } else if (!environmentName.empty()) {
    const char* value = std::getenv(environmentName.c_str());
    if (value == nullptr) {
      err << "the environment variable " << environmentName << " named by --passphrase-env is not set\n";
      return false;
    }
    text = value;
  } else {
    return true;
  }
  if (text.empty() || text.size() > kMaxPassphraseBytes) {
    err << "the passphrase is empty or longer than 1 KiB\n";
    return false;
  }
  passphrase.given = true;
  passphrase.text = text;
  return true;
}

bool GenerateKeyPair(const std::string& privatePath, const std::string& publicPath, const Passphrase* encryptWith,
                     std::string& error) {
  if (encryptWith != nullptr && !encryptWith->given) {
    error = "no passphrase to encrypt the private key with";
    return false;
  }
  NewKeyFile privateFile, publicFile;
  if (!privateFile.Create(privatePath, 0600, error) || !publicFile.Create(publicPath, 0644, error)) return false;
  Pkey key(EVP_EC_gen(SN_X9_62_prime256v1));
  if (!key) {
    error = "cannot make a P-256 key: " + OpensslError();
    return false;
  }
  auto writePrivate = [&](BIO* bio) {
    if (encryptWith == nullptr) {
      return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    }
    const std::string& text = encryptWith->text;
    return PEM_write_bio_PKCS8PrivateKey(bio, key.get(), EVP_aes_256_cbc(), text.data(), static_cast<int>(text.size()),
                                         nullptr, nullptr) == 1;
  };
  auto writePublic = [&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key.get()) == 1; };
  if (!privateFile.Write(writePrivate, error) || !publicFile.Write(writePublic, error) || !privateFile.Finish(error) ||
      !publicFile.Finish(error)) {
    return false;
  }
  privateFile.Keep();
  publicFile.Keep();
  return true;
}

struct SigningKey::Key {
  Pkey pkey;
};

SigningKey::SigningKey() : key_(new Key) {}
SigningKey::~SigningKey() = default;

bool SigningKey::Load(const std::string& path, const Passphrase& passphrase, std::string& error) {
  Bio bio(BIO_new_file(path.c_str(), "rb"));
  if (!bio) {
    ERR_clear_error();
    error = "cannot read " + path;
    return false;
  }
  PassphraseRequest request{&passphrase};
  Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, GivePassphrase, &request));
  ERR_clear_error();
  if (!key) {
    if (request.asked && !passphrase.given) {
      error = path + " is encrypted: give its passphrase with --passphrase-file FILE or --passphrase-env NAME";
    } else if (request.asked) {
      error = "the passphrase does not open " + path;
    } else {
      error = path + " holds no private key in PEM";
    }
    return false;
  }
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) {
    const char* type = EVP_PKEY_get0_type_name(key.get());
    error = path + " holds " + (type != nullptr ? std::string("an ") + type : std::string("a non-EC")) +
            " key; launchers check only P-256 (prime256v1) signatures";
    return false;
  }
  char curve[80] = "";
  std::size_t length = 0;
  if (EVP_PKEY_get_group_name(key.get(), curve, sizeof curve, &length) != 1 || length == 0) {
    ERR_clear_error();
    error =
        path + " holds an EC key with explicit curve parameters; launchers check only named P-256 (prime256v1) keys";
    return false;
  }
  if (std::strcmp(curve, SN_X9_62_prime256v1) != 0) {
    error = path + " holds a " + curve + " key; launchers check only P-256 (prime256v1) signatures";
    return false;
  }
  key_->pkey = std::move(key);
  return true;
}

bool SigningKey::Sign(const std::string& data, std::string& signatureDer, std::string& error) const {
  if (!key_->pkey) {
    error = "no key loaded";
    return false;
  }
  MdCtx ctx(EVP_MD_CTX_new());
  std::size_t size = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_->pkey.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &size, bytes, data.size()) != 1) {
    error = "cannot sign: " + OpensslError();
    return false;
  }
  std::string der(size, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(&der[0]), &size, bytes, data.size()) != 1) {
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

  std::unique_ptr<ECDSA_SIG, SigDeleter> sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(raw.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(raw.data() + 32, 32, nullptr);
  if (!sig || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return SignatureCheck::Invalid;
  }
  unsigned char* canonical = nullptr;
  int canonicalSize = i2d_ECDSA_SIG(sig.get(), &canonical);
  if (canonicalSize <= 0) return SignatureCheck::Invalid;
  MdCtx ctx(EVP_MD_CTX_new());
  int result = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, publicKey.get()) == 1
                   ? EVP_DigestVerify(ctx.get(), canonical, static_cast<std::size_t>(canonicalSize),
                                      reinterpret_cast<const unsigned char*>(data.data()), data.size())
                   : -1;
  OPENSSL_free(canonical);
  ERR_clear_error();
  return result == 1 ? SignatureCheck::Verified : SignatureCheck::Invalid;
}

struct Sha256Stream::Context {
  MdCtx ctx{EVP_MD_CTX_new()};
  bool ok = false;
};

Sha256Stream::Sha256Stream() : context_(new Context) {
  context_->ok = context_->ctx && EVP_DigestInit_ex(context_->ctx.get(), EVP_sha256(), nullptr) == 1;
}

Sha256Stream::~Sha256Stream() = default;

bool Sha256Stream::Update(const void* data, std::size_t size) {
  context_->ok = context_->ok && EVP_DigestUpdate(context_->ctx.get(), data, size) == 1;
  return context_->ok;
}

bool Sha256Stream::Finish(Sha256Digest& digest) {
  context_->ok = context_->ok && EVP_DigestFinal_ex(context_->ctx.get(), digest.data(), nullptr) == 1;
  return context_->ok;
}

bool Sha256OfFile(const std::string& path, Sha256Digest& digest, std::uint64_t& size) {
  File file(std::fopen(path.c_str(), "rb"));
  Sha256Stream hash;
  if (!file) return false;
  std::uint64_t total = 0;
  unsigned char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    if (!hash.Update(buffer, got)) return false;
    total += got;
  }
  if (std::ferror(file.get()) || !hash.Finish(digest)) return false;
  size = total;
  return true;
}

Sha256Digest Sha256Of(const std::string& data) {
  Sha256Digest digest{};
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data());
  return digest;
}

Sha256Digest Sha256Of(const unsigned char* data, std::uint64_t size) {
  Sha256Digest digest{};
  Sha256Stream hash;
  if (size != 0) hash.Update(data, static_cast<std::size_t>(size));
  hash.Finish(digest);
  return digest;
}
