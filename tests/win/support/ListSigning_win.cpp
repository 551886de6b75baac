/*
 * Signs update lists and roots for tests: fixture key files are read from the source tree through
 * Wine's Z: drive, and bytes are signed with a fixture private key through Windows CNG ECDSA
 * P-256. The result is a DER signature. SignWithFixtureKey does the signing, and FixtureSignatures
 * and FixtureRoot build on it, pairing each signature with the public point that FixtureKeyPoint
 * reads. A fixture that is missing or does not parse gives an empty signature.
 */
#include "ListSigning_win.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "TestFiles_win.h"
#include "launcher/base/Sha256_win.h"
#include "launcher/update/list/SignatureFormats.h"

namespace {

// The source folder is a Linux path, so the "Z:" prefix makes it reachable under Wine. An
// unreadable file gives empty bytes.
std::string Fixture(const char* name) {
  std::string bytes;
  ReadWholeFile(std::string("Z:") + TESTS_SOURCE_DIR + "/fixtures/signing/" + name, bytes);
  return bytes;
}

// The bytes right after the first occurrence of `marker` in `der`, `count` of them.
bool BytesAfter(const std::vector<std::uint8_t>& der, const std::vector<std::uint8_t>& marker, std::size_t count,
                std::vector<std::uint8_t>& out) {
  auto at = std::search(der.begin(), der.end(), marker.begin(), marker.end());
  // The marker must be followed by `count` more bytes inside `der`, so the copy below never runs
  // past the end.
  if (at == der.end() || static_cast<std::size_t>(der.end() - at) < marker.size() + count) return false;
  out.assign(at + marker.size(), at + marker.size() + count);
  return true;
}

// The DER INTEGER of a big-endian unsigned value.
std::string DerInteger(const std::uint8_t* value, std::size_t size) {
  // Leading zero bytes are dropped, but at least one byte stays, so a value of zero still encodes
  // as 02 01 00.
  while (size > 1 && value[0] == 0) {
    ++value;
    --size;
  }
  std::string out(1, '\x02');
  // A set high bit would make the INTEGER read as negative, so a zero byte goes in front. For
  // example, r = 9F followed by 31 more bytes is encoded as 02 21 00 9F and so on.
  bool pad = (value[0] & 0x80) != 0;
  out += static_cast<char>(size + (pad ? 1 : 0));
  if (pad) out += '\0';
  out.append(reinterpret_cast<const char*>(value), size);
  return out;
}

}  // namespace

ListKey TestSiteListKey() {
  ListKey key;
  key.builtIn = true;
  // `usable` records whether the PEM parsed into `key.point`.
  key.usable = PublicKeyFromPem(Fixture("test_site_key.pub.pem"), key.point);
  return key;
}

std::string SignWithTestSiteKey(const std::string& bytes) { return SignWithFixtureKey("test_site_key", bytes); }

EcPoint FixtureKeyPoint(const std::string& name) {
  EcPoint point{};
  PublicKeyFromPem(Fixture((name + ".pub.pem").c_str()), point);
  return point;
}

std::vector<SignatureLine> FixtureSignatures(const std::vector<std::string>& names, const std::string& bytes) {
  std::vector<SignatureLine> lines;
  for (const std::string& name : names) {
    SignatureLine line;
    line.key = FixtureKeyPoint(name);
    line.der = SignWithFixtureKey(name, bytes);
    // Each line carries both the DER signature and its raw r||s form.
    RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(line.der.data()), line.der.size(), line.raw);
    lines.push_back(line);
  }
  return lines;
}

ListKey TestRootListKey() {
  ListKey key;
  key.builtIn = key.rooted = true;
  const char* why = "";
  key.usable = ParseRoot(Fixture("root/1"), key.root, why);
  return key;
}

std::string FixtureRoot(std::uint64_t version, const std::vector<std::string>& keys, std::size_t threshold,
                        const std::vector<std::string>& signers, const CalendarDay& expires) {
  Root root;
  root.version = version;
  root.expires = expires;
  root.threshold = threshold;
  for (const std::string& key : keys) root.keys.push_back(FixtureKeyPoint(key));
  // The signers sign this formatted body. They are not checked against `keys` or `threshold`, so a
  // test can build a root that falls short of either.
  root.body = FormatRootBody(version, expires, threshold, root.keys);
  root.signatures = FixtureSignatures(signers, root.body);
  return FormatRoot(root);
}

std::string SignWithFixtureKey(const std::string& name, const std::string& bytes) {
  // A PKCS#8 EC key as openssl writes it: the private scalar after "04 20", the public
  // point after "03 42 00 04".
  std::string pem = Fixture((name + ".pem").c_str());
  // The base64 text starts after the BEGIN line's closing "-----" and newline (6 characters) and
  // runs to the END line.
  std::size_t begin = pem.find("-----\n") + 6;
  std::size_t end = pem.find("-----END");
  std::vector<std::uint8_t> der, d, xy;
  // 02 01 01 is the version, then 04 20 opens the 32-byte private scalar. 03 42 00 is the 66-byte
  // bit string, and 04 marks the uncompressed point: X and Y, 32 bytes each.
  if (!Base64Decode(pem.substr(begin, end - begin), der) || !BytesAfter(der, {0x02, 0x01, 0x01, 0x04, 0x20}, 32, d) ||
      !BytesAfter(der, {0x03, 0x42, 0x00, 0x04}, 64, xy)) {
    return std::string();
  }
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  // A negative NTSTATUS means failure.
  if (::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) < 0) return std::string();
  // The CNG private blob is the header followed by X, Y and d, 32 bytes each (96 in all). cbKey is
  // 32 for P-256.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 96);
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PRIVATE_P256_MAGIC, 32};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, xy.data(), 64);
  std::memcpy(blob.data() + sizeof header + 64, d.data(), 32);
  BCRYPT_KEY_HANDLE key = nullptr;
  std::string signature;
  if (::BCryptImportKeyPair(algorithm, nullptr, BCRYPT_ECCPRIVATE_BLOB, &key, blob.data(),
                            static_cast<ULONG>(blob.size()), 0) >= 0) {
    Sha256 hash;
    Sha256Digest digest;
    UCHAR raw[64];
    ULONG size = 0;
    if (hash.Update(bytes.data(), bytes.size()) && hash.Finish(digest) &&
        ::BCryptSignHash(key, nullptr, digest.data(), 32, raw, sizeof raw, &size, 0) >= 0 && size == 64) {
      std::string body = DerInteger(raw, 32) + DerInteger(raw + 32, 32);
      // Each INTEGER takes at most 2+33 bytes, so the body is at most 70 bytes. That fits the
      // one-byte short form of the SEQUENCE length.
      signature = std::string(1, '\x30') + static_cast<char>(body.size()) + body;
    }
    ::BCryptDestroyKey(key);
  }
  ::BCryptCloseAlgorithmProvider(algorithm, 0);
  return signature;
}

std::string Sha256Hex(const std::string& bytes) {
  Sha256 hash;
  Sha256Digest digest{};
  hash.Update(bytes.data(), bytes.size());
  hash.Finish(digest);
  // The 32-byte digest becomes 64 hex characters.
  return BytesToHex(digest.data(), digest.size());
}
