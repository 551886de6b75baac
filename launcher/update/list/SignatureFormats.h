#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The formats between the operator's tools and the system's cryptography: the public key
// as a PEM "PUBLIC KEY" (an EC P-256 SubjectPublicKeyInfo) and a signature in DER, turned
// into the fixed-size forms the system's ECDSA wants. Everything here reads untrusted bytes
// and refuses anything it does not fully understand.

// X then Y of an uncompressed P-256 point, 32 bytes each, big-endian.
using EcPoint = std::array<std::uint8_t, 64>;
// r then s of an ECDSA P-256 signature, 32 bytes each, big-endian.
using RawSignature = std::array<std::uint8_t, 64>;

// Pairs of hex digits, either case; false (and `bytes` untouched) on an odd length or any
// other character.
bool HexToBytes(const std::string& hex, std::vector<std::uint8_t>& bytes);
// Lowercase hex.
std::string BytesToHex(const std::uint8_t* data, std::size_t size);

// Standard base64 with padding; line breaks and blanks between groups are skipped.
bool Base64Decode(const std::string& text, std::vector<std::uint8_t>& bytes);

// A DER SubjectPublicKeyInfo of an EC key on P-256 with an uncompressed point.
bool PublicKeyFromDer(const std::uint8_t* der, std::size_t size, EcPoint& point);
// The first "PUBLIC KEY" block of a PEM text.
bool PublicKeyFromPem(const std::string& pem, EcPoint& point);

// A DER ECDSA-Sig-Value (SEQUENCE of two positive INTEGERs) with nothing after it, each
// integer at most 32 bytes once its sign byte is dropped, left-padded with zeros.
bool RawSignatureFromDer(const std::uint8_t* der, std::size_t size, RawSignature& signature);
