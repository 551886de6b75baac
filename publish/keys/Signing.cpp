/*
 * Handles the operator's keys with libcrypto: reading a passphrase, making a P-256 key pair,
 * loading and using a private key, and checking signatures the way the launcher takes them. A
 * Passphrase from ReadPassphrase or LoadPassphrase is what GenerateKeyPair encrypts with and what
 * SigningKey::Load hands to libcrypto through GivePassphrase. CheckSignature goes through
 * RawSignatureFromDer and LibcryptoVerifier, so a signature from Sign counts as Verified only in
 * the form the launcher reads. Libcrypto objects are held by Owned pointers, and many calls clear
 * libcrypto's error queue so old errors do not reach later messages.
 */
#include "publish/keys/Signing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include "publish/files/SiteFiles.h"

namespace {

// Largest passphrase accepted from either source. Buffers and reservations below are one or two
// bytes larger, so an oversized value can be detected and a final line break stripped without
// reallocating.
constexpr std::size_t kMaxPassphraseBytes = 1024;
// scrypt memory is about 128·N·r bytes: 128 × 16384 × 8 = 16 MiB. p multiplies the time without
// adding memory.
constexpr std::uint64_t kScryptN = 1 << 14;
constexpr std::uint64_t kScryptR = 8;
constexpr std::uint64_t kScryptP = 5;
// Floor for PBKDF2 iterations. EncryptionWeakness reports any lower count, including 0 when the
// parameters cannot be read.
constexpr long kMinPbkdf2Rounds = 600000;

// The owner of one libcrypto (or C library) object, released by its own function.
template <typename T, auto Release>
struct ReleasedBy {
  // Deleter for unique_ptr that calls the release function given as a template argument, so each
  // alias below frees its object with the matching call.
  void operator()(T* p) const { Release(p); }
};
template <typename T, auto Release>
using Owned = std::unique_ptr<T, ReleasedBy<T, Release>>;
using Pkey = Owned<EVP_PKEY, EVP_PKEY_free>;
using MdCtx = Owned<EVP_MD_CTX, EVP_MD_CTX_free>;
using Bio = Owned<BIO, BIO_free>;
using File = Owned<FILE, std::fclose>;
using EcdsaSig = Owned<ECDSA_SIG, ECDSA_SIG_free>;
using PkeyCtx = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using P8Info = Owned<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>;
using X509Sig = Owned<X509_SIG, X509_SIG_free>;
using Pbe2Param = Owned<PBE2PARAM, PBE2PARAM_free>;
using Pbkdf2Param = Owned<PBKDF2PARAM, PBKDF2PARAM_free>;

std::string OpensslError() {
  // Takes the oldest queued error, then empties the queue so later messages are not blamed on
  // stale entries. ERR_error_string_n truncates to the 256-byte buffer.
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
  // Closes a descriptor still open and removes the file unless Keep was called. path_ is set only
  // after a successful create, so a file that already existed is never unlinked.
  ~NewKeyFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_ && !path_.empty()) ::unlink(path_.c_str());
  }
  NewKeyFile(const NewKeyFile&) = delete;
  NewKeyFile& operator=(const NewKeyFile&) = delete;

  bool Create(const std::string& path, mode_t mode, std::string& error) {
    // O_EXCL with O_NOFOLLOW refuses any existing name, dangling links included, so EEXIST covers
    // both cases in the message.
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
    // BIO_NOCLOSE leaves the descriptor to this object. The flush pushes buffered PEM to the
    // descriptor before fsync makes it durable.
    Bio bio(BIO_new_fd(fd_, BIO_NOCLOSE));
    if (!bio || !write(bio.get()) || BIO_flush(bio.get()) != 1 || ::fsync(fd_) != 0) {
      error = "cannot write " + path_ + ": " + OpensslError();
      return false;
    }
    return true;
  }

  bool Finish(std::string& error) {
    // fd_ is cleared before close so the destructor never closes it again, even when close fails.
    // close can report a deferred write error, hence the check.
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      error = "cannot write " + path_ + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  // From here on the destructor leaves the file in place.
  void Keep() { kept_ = true; }

 private:
  int fd_ = -1;
  std::string path_;
  bool kept_ = false;
};

// Hands the passphrase to libcrypto, or refuses at once: libcrypto's own default would ask
// on the terminal.
struct PassphraseRequest {
  // Borrowed. `asked` records whether libcrypto requested a passphrase at all, which Load uses to
  // tell an encrypted key from a file without one.
  const Passphrase* passphrase;
  bool asked = false;
};

// The pem_password_cb: returning -1 makes the read fail instead of prompting. A passphrase longer
// than libcrypto's buffer is refused rather than cut short, and no terminating zero is written.
int GivePassphrase(char* buffer, int size, int, void* context) {
  auto* request = static_cast<PassphraseRequest*>(context);
  request->asked = true;
  const Passphrase& p = *request->passphrase;
  if (!p.given || p.text.size() > static_cast<std::size_t>(size)) return -1;
  std::memcpy(buffer, p.text.data(), p.text.size());
  return static_cast<int>(p.text.size());
}

// PKCS#8 encrypted with AES-256-CBC under a key that scrypt makes from the passphrase. The
// parameters cost about 16 MiB and a quarter of a second per try (libcrypto reads keys of up
// to 32 MiB of scrypt memory, so the cost is in p rather than in N).
bool WriteScryptEncrypted(BIO* bio, EVP_PKEY* key, const std::string& passphrase) {
  // A null salt and IV let PKCS5_pbe2_set_scrypt generate random ones.
  P8Info info(EVP_PKEY2PKCS8(key));
  X509_ALGOR* pbe = PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), nullptr, 0, nullptr, kScryptN, kScryptR, kScryptP);
  if (!info || pbe == nullptr) {
    X509_ALGOR_free(pbe);
    return false;
  }
  // On success PKCS8_set0_pbe takes ownership of `pbe`, so it is freed here only when that call
  // fails.
  X509Sig encrypted(PKCS8_set0_pbe(passphrase.data(), static_cast<int>(passphrase.size()), info.get(), pbe));
  if (!encrypted) {
    X509_ALGOR_free(pbe);
    return false;
  }
  return PEM_write_bio_PKCS8(bio, encrypted.get()) == 1;
}

// How cheaply an encrypted key file is protected; empty when it is not encrypted or costs at
// least what keygen spends.
std::string EncryptionWeakness(const std::string& path) {
  // Reads at most 1 MiB. An unreadable file gives an empty result, and so does a file
  // PEM_read_bio_PKCS8 cannot read as encrypted PKCS#8, unencrypted keys included.
  std::string pem;
  if (!ReadWholeFile(path, pem, 1 << 20)) return std::string();
  // Traditional PEM encryption is marked by this header line, so it is reported before any PKCS#8
  // parse.
  if (pem.find("Proc-Type: 4,ENCRYPTED") != std::string::npos) {
    return "is encrypted the old PEM way (one round of MD5 makes its key)";
  }
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  X509Sig encrypted(bio ? PEM_read_bio_PKCS8(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // Drops the error left when the file holds no encrypted PKCS#8 block.
  ERR_clear_error();
  if (!encrypted) return std::string();
  const X509_ALGOR* algorithm = nullptr;
  X509_SIG_get0(encrypted.get(), &algorithm, nullptr);
  const ASN1_OBJECT* scheme = nullptr;
  int type = 0;
  const void* parameter = nullptr;
  X509_ALGOR_get0(&scheme, &type, &parameter, algorithm);
  // Anything other than PBES2 with a SEQUENCE of parameters counts as an older scheme.
  if (OBJ_obj2nid(scheme) != NID_pbes2 || type != V_ASN1_SEQUENCE) {
    return "is encrypted with an old scheme (PKCS#5 v1.5 or PKCS#12) and few rounds";
  }
  // A stack ASN1_TYPE wraps the algorithm parameter so ASN1_TYPE_unpack_sequence can decode it as
  // PBE2PARAM.
  ASN1_TYPE sequence;
  sequence.type = V_ASN1_SEQUENCE;
  sequence.value.sequence = const_cast<ASN1_STRING*>(static_cast<const ASN1_STRING*>(parameter));
  Pbe2Param pbe2(static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), &sequence)));
  if (!pbe2) return "is encrypted with parameters the tool cannot read";
  const int kdf = OBJ_obj2nid(pbe2->keyfunc->algorithm);
  // scrypt passes whatever its parameters; only PBKDF2 is measured. Example: 2048 rounds gives "is
  // encrypted with 2048 rounds of PBKDF2 (fewer than 600000)".
  if (kdf == NID_id_scrypt) return std::string();
  if (kdf != NID_id_pbkdf2) return "is encrypted with an unknown key derivation";
  Pbkdf2Param pbkdf2(
      static_cast<PBKDF2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter)));
  // Unreadable PBKDF2 parameters count as 0 rounds, so they are always reported.
  long rounds = pbkdf2 ? ASN1_INTEGER_get(pbkdf2->iter) : 0;
  if (rounds >= kMinPbkdf2Rounds) return std::string();
  return "is encrypted with " + std::to_string(rounds) + " rounds of PBKDF2 (fewer than " +
         std::to_string(kMinPbkdf2Rounds) + ")";
}

}  // namespace

// Reserving before copying puts the text in a full-size buffer at once, so it never grows later
// and leaves bytes behind in a freed buffer.
Passphrase::Passphrase(const Passphrase& other) : given(other.given) {
  text.reserve(kMaxPassphraseBytes + 1);
  text = other.text;
}

Passphrase& Passphrase::operator=(const Passphrase& other) {
  if (this != &other) {
    // The old bytes are wiped before being replaced.
    WipeText(text);
    text.reserve(kMaxPassphraseBytes + 1);
    given = other.given;
    text = other.text;
  }
  return *this;
}

Passphrase::~Passphrase() { WipeText(text); }

void WipeText(std::string& text) {
  // The whole buffer, past the end of what it holds now.
  text.resize(text.capacity());
  // OPENSSL_cleanse rather than memset, which a compiler may drop for a buffer that is cleared
  // right after.
  if (!text.empty()) OPENSSL_cleanse(&text[0], text.size());
  text.clear();
}

bool ReadPassphrase(const std::string& option, const std::string& value, Passphrase& passphrase, std::ostream& err) {
  // Reads into a local first, so `passphrase` changes only on success.
  Passphrase read;
  // Room for the longest passphrase, so the text never moves and leaves a copy behind.
  read.text.reserve(kMaxPassphraseBytes + 2);
  // Any option other than "passphrase-file" is taken as the environment source.
  if (option == "passphrase-file") {
    int fd = ::open(value.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    // fstat on the open descriptor checks the file actually read. Directories, FIFOs and devices
    // are refused.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      if (fd >= 0) ::close(fd);
      err << "cannot read a passphrase from " << value << "\n";
      return false;
    }
    // Any group or other read or write bit refuses the file; modes 0600 and 0400 pass.
    if ((info.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH)) != 0) {
      ::close(fd);
      err << "--passphrase-file " << value << " can be read or changed by others than its owner; "
          << "make it readable by its owner only (chmod 600 " << value << ")\n";
      return false;
    }
    // One read() into kMaxPassphraseBytes + 2 bytes. A count above kMaxPassphraseBytes + 1 shows
    // that more than a passphrase and one line break was there. Example: 1026 bytes is refused
    // here, and a 1025-byte file ending in "\n" becomes 1024 bytes and passes.
    char buffer[kMaxPassphraseBytes + 2];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got < 0 || static_cast<std::size_t>(got) > kMaxPassphraseBytes + 1) {
      OPENSSL_cleanse(buffer, sizeof buffer);
      err << "cannot read a passphrase from " << value << " (or it is over 1 KiB)\n";
      return false;
    }
    read.text.assign(buffer, static_cast<std::size_t>(got));
    OPENSSL_cleanse(buffer, sizeof buffer);
    // Drops a final "\n", then a final "\r", so "\r\n" goes too, as does a lone final "\r".
    if (!read.text.empty() && read.text.back() == '\n') read.text.pop_back();
    if (!read.text.empty() && read.text.back() == '\r') read.text.pop_back();
  } else {
    // getenv points into the process's own environment storage, which is why it can be wiped in
    // place.
    char* variable = std::getenv(value.c_str());
    if (variable == nullptr) {
      err << "the environment variable " << value << " named by --passphrase-env is not set\n";
      return false;
    }
    const std::size_t size = std::strlen(variable);
    // An oversized value is never copied. It is still wiped and unset, and the empty text then
    // fails the shared check below.
    if (size <= kMaxPassphraseBytes) read.text.assign(variable, size);
    // Wiped where it lies (the process's own copy of its environment, which /proc shows too)
    // and dropped: nothing started from here on inherits it.
    OPENSSL_cleanse(variable, size);
    ::unsetenv(value.c_str());
    if (size > kMaxPassphraseBytes) read.text.clear();
  }
  // Example: a file holding only "\n" ends up empty and is refused, and so is a 1025-byte file
  // without a line break.
  if (read.text.empty() || read.text.size() > kMaxPassphraseBytes) {
    err << "the passphrase is empty or longer than 1 KiB\n";
    return false;
  }
  // The assignment goes through operator=, which wipes the old text; the destructor of `read`
  // wipes the local copy.
  read.given = true;
  passphrase = read;
  return true;
}

bool LoadPassphrase(const std::string& file, const std::string& environmentName, Passphrase& passphrase,
                    std::ostream& err) {
  // Reset first, so a run with neither option returns true with `given` false, and an encrypted
  // key then fails in SigningKey::Load.
  passphrase = Passphrase{};
  if (!file.empty() && !environmentName.empty()) {
    err << "give the passphrase with one of --passphrase-file and --passphrase-env\n";
    return false;
  }
  if (!file.empty()) return ReadPassphrase("passphrase-file", file, passphrase, err);
  if (!environmentName.empty()) return ReadPassphrase("passphrase-env", environmentName, passphrase, err);
  return true;
}

bool GenerateKeyPair(const std::string& privatePath, const std::string& publicPath, const Passphrase* encryptWith,
                     std::string& error) {
  // A non-null passphrase with `given` false is refused; a null pointer means the key is written
  // unencrypted.
  if (encryptWith != nullptr && !encryptWith->given) {
    error = "no passphrase to encrypt the private key with";
    return false;
  }
  NewKeyFile privateFile, publicFile;
  // Both names are claimed before the key is made. If the public file exists, the destructor
  // removes the private file just created.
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
    return WriteScryptEncrypted(bio, key.get(), encryptWith->text);
  };
  auto writePublic = [&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key.get()) == 1; };
  // Both files are written and fsynced before either is closed. Keep runs only after all four
  // steps succeed, and any failure unlinks both files.
  if (!privateFile.Write(writePrivate, error) || !publicFile.Write(writePublic, error) || !privateFile.Finish(error) ||
      !publicFile.Finish(error)) {
    return false;
  }
  privateFile.Keep();
  publicFile.Keep();
  return true;
}

// Keeps libcrypto types out of the header.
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
  // GivePassphrase runs only for an encrypted file, so `request.asked` separates the three
  // failures below.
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
  // Checked in order: an EC key, then a named curve, then prime256v1.
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) {
    const char* type = EVP_PKEY_get0_type_name(key.get());
    error = path + " holds " + (type != nullptr ? std::string("an ") + type : std::string("a non-EC")) +
            " key; launchers check only P-256 (prime256v1) signatures";
    return false;
  }
  char curve[80] = "";
  std::size_t length = 0;
  // A key with explicit curve parameters has no group name, so the call fails or reports length 0.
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
  // Measured only after the key is accepted, by reading the file a second time.
  weakness_ = EncryptionWeakness(path);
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
  // The first EVP_DigestSign, with a null buffer, only reports the largest DER size; the second
  // call signs. DER length varies, so `der` is trimmed to the bytes written.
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
  // `signatureDer` is assigned only on success.
  signatureDer = der;
  return true;
}

bool SigningKey::PublicPoint(EcPoint& point) const {
  if (!key_->pkey) return false;
  unsigned char* der = nullptr;
  // i2d_PUBKEY allocates the DER itself, hence OPENSSL_free whatever PublicKeyFromDer returns.
  int size = i2d_PUBKEY(key_->pkey.get(), &der);
  bool ok = size > 0 && PublicKeyFromDer(der, static_cast<std::size_t>(size), point);
  OPENSSL_free(der);
  ERR_clear_error();
  return ok;
}

SignatureCheck CheckSignature(const EcPoint& key, const std::string& data, const std::string& signatureDer) {
  RawSignature raw;
  // A signature not in the DER form the launcher reads is Invalid before any curve check.
  if (!RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(signatureDer.data()), signatureDer.size(), raw)) {
    return SignatureCheck::Invalid;
  }
  LibcryptoVerifier verifier;
  Sha256Digest digest{};
  return verifier.Digest(data, digest) && verifier.Verify(key, digest, raw) ? SignatureCheck::Verified
                                                                            : SignatureCheck::Invalid;
}

// Cannot fail: Sha256Of has no error path.
bool LibcryptoVerifier::Digest(const std::string& data, Sha256Digest& digest) {
  digest = Sha256Of(data);
  return true;
}

bool LibcryptoVerifier::Verify(const EcPoint& key, const Sha256Digest& digest, const RawSignature& signature) {
  // The point back into a SubjectPublicKeyInfo, so libcrypto reads the very key the
  // launcher would import.
  static const unsigned char prefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                         0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                         0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
  std::string spki(reinterpret_cast<const char*>(prefix), sizeof prefix);
  spki.append(reinterpret_cast<const char*>(key.data()), key.size());
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(spki.data());
  // A point d2i_PUBKEY cannot decode as a key makes Verify false.
  Pkey publicKey(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(spki.size())));
  if (!publicKey) {
    ERR_clear_error();
    return false;
  }
  EcdsaSig sig(ECDSA_SIG_new());
  // r and s are the two 32-byte big-endian halves of the raw signature.
  BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
  // On success ECDSA_SIG_set0 owns r and s; on failure they are freed here.
  if (!sig || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return false;
  }
  unsigned char* canonical = nullptr;
  // Re-encoded as DER so libcrypto checks the very r and s the launcher read.
  int canonicalSize = i2d_ECDSA_SIG(sig.get(), &canonical);
  if (canonicalSize <= 0) return false;
  PkeyCtx ctx(EVP_PKEY_CTX_new(publicKey.get(), nullptr));
  // EVP_PKEY_verify checks a finished digest, not data. Any setup failure gives -1, and only 1
  // means verified.
  int result =
      ctx && EVP_PKEY_verify_init(ctx.get()) == 1 && EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) == 1
          ? EVP_PKEY_verify(ctx.get(), canonical, static_cast<std::size_t>(canonicalSize), digest.data(), digest.size())
          : -1;
  OPENSSL_free(canonical);
  ERR_clear_error();
  return result == 1;
}

struct Sha256Stream::Context {
  // `ok` turns false at the first failure, after which Update and Finish do nothing and keep
  // returning false.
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

// Reads 64 KiB at a time. `size` is written only on success, and a read error that ends the loop
// is caught by ferror.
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
  // One call over the whole string; an empty string gives the digest of no bytes.
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data());
  return digest;
}

Sha256Digest Sha256Of(const unsigned char* data, std::uint64_t size) {
  Sha256Digest digest{};
  Sha256Stream hash;
  // Update is skipped for size 0, so the result is the digest of no bytes.
  if (size != 0) hash.Update(data, static_cast<std::size_t>(size));
  hash.Finish(digest);
  return digest;
}
