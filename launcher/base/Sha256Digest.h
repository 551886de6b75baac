#pragma once

#include <array>
#include <cstdint>
#include <string>

// A SHA-256 digest, however it was computed (the system's hash, the launcher's own) and
// wherever it is written (the list, a patch manifest, a download's sidecar).
using Sha256Digest = std::array<std::uint8_t, 32>;

// 64 lowercase hex digits.
std::string Sha256Hex(const Sha256Digest& digest);
// Exactly 64 lowercase hex digits; false (and `digest` left alone) for anything else.
bool ParseSha256Hex(const std::string& text, Sha256Digest& digest);
