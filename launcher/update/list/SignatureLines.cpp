/*
 * Reads and writes the LF-line signature format shared by root files and the list's signature
 * file. SplitLfLines is the first step of both parsers. ParseSignatureLine checks the fixed-width
 * key field and then the DER field, keeping both the r and s form for verification and the DER
 * bytes, so formatting can write the same line again. Parsers build into locals and move or swap
 * into their outputs only on success.
 */
#include "launcher/update/list/SignatureLines.h"

#include <algorithm>
#include <utility>

namespace {

constexpr char kSignaturePrefix[] = "signature ";
// A DER ECDSA P-256 signature is 8 to 72 bytes.
constexpr std::size_t kMaxDerHexDigits = 144;

bool IsLowerHex(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bool SplitLfLines(const std::string& text, std::vector<std::string>& lines) {
  std::vector<std::string> split;
  std::size_t start = 0;
  // An empty text gives no lines and succeeds; a text whose last piece lacks an LF fails at the
  // find.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    split.push_back(text.substr(start, end - start));
    // Each line is checked for a CR on its own, so CRLF text fails at its first line.
    if (split.back().find('\r') != std::string::npos) return false;
    start = end + 1;
  }
  lines.swap(split);
  return true;
}

std::string KeyHex(const EcPoint& key) { return BytesToHex(key.data(), key.size()); }

// Sixteen digits are the first 8 bytes of X.
std::string KeyFingerprint(const EcPoint& key) { return KeyHex(key).substr(0, 16); }

bool ParseKeyHex(const std::string& hex, EcPoint& key) {
  std::vector<std::uint8_t> bytes;
  // The length is checked first, so at most 64 bytes are ever copied into the key; the lowercase
  // test refuses uppercase that HexToBytes would otherwise take.
  if (hex.size() != 2 * key.size() || !IsLowerHex(hex) || !HexToBytes(hex, bytes)) return false;
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return true;
}

bool ParseSignatureLine(const std::string& line, SignatureLine& parsed, const char*& why) {
  constexpr std::size_t prefixSize = sizeof kSignaturePrefix - 1;
  constexpr std::size_t keyDigits = 2 * sizeof(EcPoint);
  // The shortest line is the prefix, 128 key digits, a space and one DER digit; the space must sit
  // at index 10 + 128 = 138.
  if (line.compare(0, prefixSize, kSignaturePrefix) != 0 || line.size() < prefixSize + keyDigits + 2 ||
      line[prefixSize + keyDigits] != ' ') {
    why = "a line is not \"signature <key> <signature>\"";
    return false;
  }
  SignatureLine result;
  if (!ParseKeyHex(line.substr(prefixSize, keyDigits), result.key)) {
    why = "a signature line's key is not 128 lowercase hex digits";
    return false;
  }
  const std::string derHex = line.substr(prefixSize + keyDigits + 1);
  std::vector<std::uint8_t> der;
  // The digit cap comes before decoding, which limits the work; an odd number of digits fails in
  // HexToBytes.
  if (derHex.size() > kMaxDerHexDigits || !IsLowerHex(derHex) || !HexToBytes(derHex, der) ||
      !RawSignatureFromDer(der.data(), der.size(), result.raw)) {
    why = "a signature line's signature is not a DER ECDSA signature in lowercase hex";
    return false;
  }
  // der holds the decoded bytes, which FormatSignatureLine turns back into the same lowercase hex.
  result.der.assign(der.begin(), der.end());
  parsed = std::move(result);
  return true;
}

std::string FormatSignatureLine(const EcPoint& key, const std::string& der) {
  return kSignaturePrefix + KeyHex(key) + " " +
         BytesToHex(reinterpret_cast<const std::uint8_t*>(der.data()), der.size()) + "\n";
}

bool ParseListSignatures(const std::string& bytes, std::vector<SignatureLine>& lines, const char*& why) {
  std::vector<std::string> text;
  if (bytes.size() > kMaxListSignaturesBytes || !SplitLfLines(bytes, text)) {
    why = "the signature file is not lines ending in LF (or is over 32 KiB)";
    return false;
  }
  if (text.empty() || text[0] != kListSignaturesHeader) {
    why = "the signature file does not begin with \"LoginTarn list signatures\"";
    return false;
  }
  // text is not empty here, so size - 1 cannot wrap.
  if (text.size() - 1 > kMaxSignatureLines) {
    why = "the signature file holds more than 64 signatures";
    return false;
  }
  // A file holding only the header gives zero lines and succeeds.
  std::vector<SignatureLine> parsed(text.size() - 1);
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (!ParseSignatureLine(text[i], parsed[i - 1], why)) return false;
  }
  lines.swap(parsed);
  return true;
}

std::string FormatListSignatures(const std::vector<SignatureLine>& lines) {
  std::string text = std::string(kListSignaturesHeader) + "\n";
  for (const SignatureLine& line : lines) text += FormatSignatureLine(line.key, line.der);
  return text;
}
