#pragma once

#include <cstddef>
#include <random>
#include <vector>

// Bytes that neither compress nor repeat, the same for the same seed.
inline std::vector<unsigned char> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(size);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}
