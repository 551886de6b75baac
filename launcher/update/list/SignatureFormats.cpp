/*
 * Turns the text and DER forms produced by the operator's tools into the fixed 64-byte key and
 * signature arrays. The hex and base64 decoders build into a local vector and swap it into the
 * output only on success. A bounds-checked DerReader walks nested TLV elements: each Read returns
 * a sub-reader over the element's contents and moves past the element, and callers require AtEnd
 * at each level so trailing bytes are refused. Public keys go from PEM through base64 to DER;
 * signatures go from DER to two left-padded 32-byte integers.
 */
#include "launcher/update/list/SignatureFormats.h"

#include <algorithm>

namespace {

constexpr std::size_t kCoordinateSize = 32;
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kBitString = 0x03;
constexpr std::uint8_t kObjectId = 0x06;
constexpr std::uint8_t kUncompressedPoint = 0x04;
// 1.2.840.10045.2.1 (id-ecPublicKey) and 1.2.840.10045.3.1.7 (prime256v1), contents only.
constexpr std::uint8_t kEcPublicKeyOid[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
constexpr std::uint8_t kP256Oid[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
constexpr char kPemBegin[] = "-----BEGIN PUBLIC KEY-----";
constexpr char kPemEnd[] = "-----END PUBLIC KEY-----";

// Either case is accepted here; ParseKeyHex and the signature-line parser add their own lowercase
// check.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// '=' gives -1 here; Base64Decode treats it as padding only in the last two places.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// A cursor over DER bytes that never reads past its end.
class DerReader {
 public:
  DerReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return pos_ == size_; }

  // One element of the expected tag with a definite length in its shortest form; its
  // contents become `inner`.
  bool Read(std::uint8_t tag, DerReader& inner) {
    // pos_ never passes size_, so the subtraction cannot wrap; a tag byte and a length byte must
    // both remain.
    if (size_ - pos_ < 2 || data_[pos_] != tag) return false;
    std::size_t length = data_[pos_ + 1];
    std::size_t header = 2;
    // Long form: the low seven bits give the number of length bytes, and only one or two are
    // allowed, so no element exceeds 65535 bytes.
    if (length & 0x80) {
      std::size_t count = length & 0x7F;
      if (count == 0 || count > 2 || size_ - pos_ < 2 + count) return false;
      length = 0;
      for (std::size_t i = 0; i < count; ++i) length = (length << 8) | data_[pos_ + 2 + i];
      // Shortest form only: a length under 128 must use the short form, and two length bytes must
      // hold at least 256, so 81 05 and 82 00 FF are refused.
      if (length < 0x80 || (count == 2 && length < 0x100)) return false;
      header += count;
    }
    // At this point at least header bytes remain, and the test is written as a subtraction so a
    // large length cannot overflow the sum.
    if (size_ - pos_ - header < length) return false;
    inner = DerReader(data_ + pos_ + header, length);
    // pos_ moves only on success; a failed Read leaves the reader where it was.
    pos_ += header + length;
    return true;
  }

  bool Equals(const std::uint8_t* bytes, std::size_t size) const {
    // Compares the whole contents from the start, whatever has already been read.
    return size_ == size && std::equal(bytes, bytes + size, data_);
  }
  const std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A positive INTEGER in minimal form into a 32-byte big-endian field.
bool ReadCoordinate(DerReader& sequence, std::uint8_t* out) {
  DerReader integer(nullptr, 0);
  // Empty INTEGER contents are refused before bytes[0] is read.
  if (!sequence.Read(kInteger, integer) || integer.Size() == 0) return false;
  const std::uint8_t* bytes = integer.Data();
  std::size_t size = integer.Size();
  if (bytes[0] & 0x80) return false;                                  // negative
  // A leading zero is allowed only when the next byte has its top bit set, which the zero keeps
  // positive: 00 80 passes, 00 7F fails.
  if (size > 1 && bytes[0] == 0 && !(bytes[1] & 0x80)) return false;  // not minimal
  if (bytes[0] == 0) {
    ++bytes;
    --size;
  }
  if (size > kCoordinateSize) return false;
  // A zero value is refused, since an ECDSA r or s is never zero.
  if (std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; })) return false;
  // Left-pads the value; a 31-byte value lands in out[1..31] with out[0] set to zero.
  std::fill(out, out + kCoordinateSize - size, 0);
  std::copy(bytes, bytes + size, out + kCoordinateSize - size);
  return true;
}

}  // namespace

bool HexToBytes(const std::string& hex, std::vector<std::uint8_t>& bytes) {
  if (hex.size() % 2 != 0) return false;
  std::vector<std::uint8_t> out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int high = HexValue(hex[i]);
    int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  // The swap happens only after every pair has decoded, so bytes is unchanged on failure.
  bytes.swap(out);
  return true;
}

std::string BytesToHex(const std::uint8_t* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    hex.push_back(digits[data[i] >> 4]);
    hex.push_back(digits[data[i] & 0x0F]);
  }
  return hex;
}

bool Base64Decode(const std::string& text, std::vector<std::uint8_t>& bytes) {
  std::string compact;
  for (char c : text) {
    // Blanks and line breaks are dropped wherever they fall, before the text is split into groups
    // of four.
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact.push_back(c);
  }
  if (compact.size() % 4 != 0) return false;
  std::size_t padding = 0;
  while (padding < 2 && padding < compact.size() && compact[compact.size() - 1 - padding] == '=') ++padding;
  std::vector<std::uint8_t> out;
  out.reserve(compact.size() / 4 * 3);
  for (std::size_t i = 0; i < compact.size(); i += 4) {
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      // Padding places add zero bits; "QQ==" gives the group 0x410000, which becomes three bytes,
      // and trimming two leaves 0x41.
      bool isPadding = i + j >= compact.size() - padding;
      int value = isPadding ? 0 : Base64Value(compact[i + j]);
      if (value < 0) return false;
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    out.push_back(static_cast<std::uint8_t>(group >> 8));
    out.push_back(static_cast<std::uint8_t>(group));
  }
  // An empty text decodes to no bytes and succeeds.
  out.resize(out.size() - padding);
  bytes.swap(out);
  return true;
}

bool PublicKeyFromDer(const std::uint8_t* der, std::size_t size, EcPoint& point) {
  DerReader whole(der, size);
  DerReader info(nullptr, 0), algorithm(nullptr, 0), keyType(nullptr, 0), curve(nullptr, 0), bits(nullptr, 0);
  // The outer SEQUENCE must fill the buffer exactly.
  if (!whole.Read(kSequence, info) || !whole.AtEnd()) return false;
  if (!info.Read(kSequence, algorithm) || !info.Read(kBitString, bits) || !info.AtEnd()) return false;
  if (!algorithm.Read(kObjectId, keyType) || !algorithm.Read(kObjectId, curve) || !algorithm.AtEnd()) return false;
  if (!keyType.Equals(kEcPublicKeyOid, sizeof kEcPublicKeyOid) || !curve.Equals(kP256Oid, sizeof kP256Oid)) {
    return false;
  }
  // No unused bits, then the uncompressed point 04 || X || Y.
  if (bits.Size() != 2 + point.size() || bits.Data()[0] != 0 || bits.Data()[1] != kUncompressedPoint) return false;
  // point.size() is 64, so the bit string held exactly 66 bytes, and its last 64 are X then Y.
  std::copy(bits.Data() + 2, bits.Data() + bits.Size(), point.begin());
  return true;
}

bool PublicKeyFromPem(const std::string& pem, EcPoint& point) {
  std::size_t begin = pem.find(kPemBegin);
  if (begin == std::string::npos) return false;
  // sizeof includes the terminating null, so subtracting one moves begin to just past the marker.
  begin += sizeof kPemBegin - 1;
  // The end marker is searched only after the begin marker, so an end marker that appears earlier
  // is ignored.
  std::size_t end = pem.find(kPemEnd, begin);
  if (end == std::string::npos) return false;
  std::vector<std::uint8_t> der;
  if (!Base64Decode(pem.substr(begin, end - begin), der)) return false;
  return PublicKeyFromDer(der.data(), der.size(), point);
}

bool RawSignatureFromDer(const std::uint8_t* der, std::size_t size, RawSignature& signature) {
  DerReader whole(der, size);
  DerReader sequence(nullptr, 0);
  if (!whole.Read(kSequence, sequence) || !whole.AtEnd()) return false;
  RawSignature raw;
  // r fills the first 32 bytes and s the second, read in that order from the same sequence.
  if (!ReadCoordinate(sequence, raw.data()) || !ReadCoordinate(sequence, raw.data() + kCoordinateSize)) return false;
  if (!sequence.AtEnd()) return false;
  // The output is written only after both integers and the end-of-sequence check pass.
  signature = raw;
  return true;
}
