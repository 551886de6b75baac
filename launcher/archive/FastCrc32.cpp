#include "launcher/archive/FastCrc32.h"

#include "7zCrc.h"

#if defined(__x86_64__) || defined(__i386__)
#define LT_CRC_X86 1
#include <cpuid.h>
#include <immintrin.h>
#define LT_TARGET_CLMUL __attribute__((target("pclmul,sse4.1")))
#endif

namespace {

std::uint32_t TableUpdate(std::uint32_t crc, const void* data, std::size_t size) {
  // The SDK fills one shared table; a function-local static is initialised once.
  static const bool ready = (CrcGenerateTable(), true);
  (void)ready;
  return CrcUpdate(crc, data, size);
}

#if defined(LT_CRC_X86)

bool ProcessorHasClmul() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool pclmul = (ecx >> 1) & 1, sse41 = (ecx >> 19) & 1;
  return pclmul && sse41;
}

LT_TARGET_CLMUL inline __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// A lane carried 16 or 64 bytes ahead (by the constants) onto the lane there.
LT_TARGET_CLMUL inline __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folding by carry-less multiplication (Gopal et al., "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction", Intel, 2009), in the bit-reflected domain of this
// CRC: four lanes of 16 bytes fold 64 bytes ahead, then into one lane, then the lane is
// reduced to 32 bits (Barrett). `size` is at least 64 and a multiple of 16.
LT_TARGET_CLMUL std::uint32_t FoldUpdate(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  // x^(4*128+32) and x^(4*128-32) mod P, for folding a lane 64 bytes ahead; x^(128+32),
  // x^(128-32) for 16 bytes; x^64; the polynomial and Barrett's mu (all reflected, shifted).
  alignas(16) static const std::uint64_t kFold64[2] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const std::uint64_t kFold16[2] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const std::uint64_t kFold8[2] = {0x0163cd6124, 0};
  alignas(16) static const std::uint64_t kBarrett[2] = {0x01db710641, 0x01f7011641};
  __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(data + 16);
  __m128i x3 = Load(data + 32);
  __m128i x4 = Load(data + 48);
  data += 64;
  size -= 64;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold64));
  for (; size >= 64; data += 64, size -= 64) {
    x1 = Fold(x1, k, Load(data));
    x2 = Fold(x2, k, Load(data + 16));
    x3 = Fold(x3, k, Load(data + 32));
    x4 = Fold(x4, k, Load(data + 48));
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold16));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  for (; size >= 16; data += 16, size -= 16) x1 = Fold(x1, k, Load(data));

  // 128 bits to 64, then Barrett's reduction to 32.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i reduced = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), reduced);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold8));
  reduced = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), reduced);
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  reduced = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  reduced = _mm_clmulepi64_si128(_mm_and_si128(reduced, low32), k, 0x00);
  x1 = _mm_xor_si128(x1, reduced);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

#endif

}  // namespace

bool FastCrc32UsesClmul() {
#if defined(LT_CRC_X86)
  static const bool has = ProcessorHasClmul();
  return has;
#else
  return false;
#endif
}

std::uint32_t FastCrc32Update(std::uint32_t crc, const void* data, std::size_t size, bool allowClmul) {
#if defined(LT_CRC_X86)
  constexpr std::size_t kSmallest = 64;
  if (allowClmul && size >= kSmallest && FastCrc32UsesClmul()) {
    const std::size_t folded = size & ~static_cast<std::size_t>(15);
    crc = FoldUpdate(crc, static_cast<const unsigned char*>(data), folded);
    return TableUpdate(crc, static_cast<const unsigned char*>(data) + folded, size - folded);
  }
#else
  (void)allowClmul;
#endif
  return TableUpdate(crc, data, size);
}
