#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/update/list/SignatureFormats.h"

// Signatures of several keys over one text, one line each, as root files and the list's
// signature file carry them:
//
//   signature <the key: X then Y, 128 lowercase hex digits> <the DER signature, lowercase hex>
//
// A line names its key by the key itself, never by a name or a number, so nothing but the
// key's own point can say whose signature it is. The list's signature file is a first line
// "LoginTarn list signatures", then signature lines; it sits beside the list under the
// list's name plus ".sigs" and signs the list's exact bytes (those `openssl dgst -sha256
// -sign` signs). Every line ends with one LF; a CR, a blank too many, uppercase hex or any
// other line refuses the whole file.

constexpr char kListSignaturesSuffix[] = ".sigs";
constexpr char kListSignaturesHeader[] = "LoginTarn list signatures";
// A few hundred bytes a line; far more than any root has keys.
constexpr std::size_t kMaxSignatureLines = 64;
constexpr std::uint32_t kMaxListSignaturesBytes = 32u << 10;

struct SignatureLine {
  EcPoint key{};
  RawSignature raw{};  // r and s, as the system's ECDSA takes them
  std::string der;     // as written
};

// "signature <key> <der>" without its line break; the DER must be a signature the launcher
// reads (RawSignatureFromDer). False, with the reason, for anything else.
bool ParseSignatureLine(const std::string& line, SignatureLine& parsed, const char*& why);
// The line with its LF.
std::string FormatSignatureLine(const EcPoint& key, const std::string& der);

// Lowercase hex of exactly the point's 64 bytes.
std::string KeyHex(const EcPoint& key);
// Its first 16 digits, for telling keys apart in messages.
std::string KeyFingerprint(const EcPoint& key);
bool ParseKeyHex(const std::string& hex, EcPoint& key);

// The list's signature file. Lines may repeat and may name keys the judging root does not
// hold; counting is the judge's (CountSigners).
bool ParseListSignatures(const std::string& bytes, std::vector<SignatureLine>& lines, const char*& why);
std::string FormatListSignatures(const std::vector<SignatureLine>& lines);

// Splits `text` into lines that each end with LF; false when the last one has none or a line
// holds a CR.
bool SplitLfLines(const std::string& text, std::vector<std::string>& lines);
