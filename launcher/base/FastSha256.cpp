/*
 * Computes SHA-256 incrementally: Update gathers input into 64-byte blocks for one of two
 * compression routines, and Finish pads the message and reads the digest from the eight state
 * words. Each object chooses between the plain routine and the SHA-instruction routine, using a
 * processor check cached once. Both routines take the state in a..h order. Finish resets the
 * object, so the next message can follow at once.
 */
#include "launcher/base/FastSha256.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define LT_SHA_X86 1
#include <immintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>
#define LT_TARGET_SHA
#else
#include <cpuid.h>
// GCC and Clang emit the SHA and SSE intrinsics only inside a function marked for those features;
// MSVC needs no mark, so the rest of the file stays plain code.
#define LT_TARGET_SHA __attribute__((target("sha,sse4.1,ssse3")))
#endif
#endif

namespace {

// SHA-256's round constants, one per round; the instruction path loads them four at a time.
const std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Every call passes an amount from 2 to 25, so neither shift reaches 32 bits.
std::uint32_t Rotate(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void CompressPlain(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks) {
  for (; blocks != 0; --blocks, data += 64) {
    std::uint32_t w[64];
    for (int t = 0; t < 16; ++t) {
      w[t] = static_cast<std::uint32_t>(data[4 * t]) << 24 | static_cast<std::uint32_t>(data[4 * t + 1]) << 16 |
             static_cast<std::uint32_t>(data[4 * t + 2]) << 8 | data[4 * t + 3];
    }
    for (int t = 16; t < 64; ++t) {
      std::uint32_t s0 = Rotate(w[t - 15], 7) ^ Rotate(w[t - 15], 18) ^ (w[t - 15] >> 3);
      std::uint32_t s1 = Rotate(w[t - 2], 17) ^ Rotate(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
      std::uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) + kRound[t] + w[t];
      std::uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#if defined(LT_SHA_X86)

bool ProcessorHasSha() {
#if defined(_MSC_VER)
  int leaf1[4], leaf7[4];
  __cpuid(leaf1, 0);
  // Leaf 7, which holds the SHA flag, may only be asked for when the highest leaf reported is at
  // least 7.
  if (leaf1[0] < 7) return false;
  __cpuid(leaf1, 1);
  __cpuidex(leaf7, 7, 0);
  unsigned ecx1 = static_cast<unsigned>(leaf1[2]), ebx7 = static_cast<unsigned>(leaf7[1]);
#else
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid_max(0, nullptr) < 7 || !__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  unsigned ecx1 = ecx;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  unsigned ebx7 = ebx;
#endif
  const bool ssse3 = (ecx1 >> 9) & 1, sse41 = (ecx1 >> 19) & 1, sha = (ebx7 >> 29) & 1;
  return ssse3 && sse41 && sha;
}

// The state is kept in the order the instructions want it: ABEF and CDGH.
LT_TARGET_SHA void CompressSha(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks) {
  // A shuffle mask that reverses the bytes of each 32-bit word, so the big-endian message words
  // load in processor order.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // The shuffles and blend regroup the a..h state words into the ABEF and CDGH registers; the
  // stores after the loop undo this.
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; blocks != 0; --blocks, data += 64) {
    const __m128i abefStart = abef, cdghStart = cdgh;
    __m128i words[4];
    for (int i = 0; i < 4; ++i) {
      words[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
    }
    // Unrolled, the schedule's four words stay in registers: 5-7 % faster (32 and 64 bits).
#if defined(__GNUC__)
#pragma GCC unroll 16
#endif
    for (int group = 0; group < 16; ++group) {
      __m128i sum =
          _mm_add_epi32(words[group % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * group])));
      // Each call does two rounds from the low two sums. The shuffle brings the group's upper two
      // sums down for the second call, so a group covers four rounds and 16 groups cover all 64.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(sum, 0x0E));
      // The word group computed here is used four groups later. After group 11, the words for
      // groups 12 to 15 are already in place, so no more are made.
      if (group < 12) {
        // The schedule's next four words: W[t-16] + s0(W[t-15]) + W[t-7] + s1(W[t-2]).
        __m128i next = _mm_sha256msg1_epu32(words[group % 4], words[(group + 1) % 4]);
        next = _mm_add_epi32(next, _mm_alignr_epi8(words[(group + 3) % 4], words[(group + 2) % 4], 4));
        words[group % 4] = _mm_sha256msg2_epu32(next, words[(group + 3) % 4]);
      }
    }
    abef = _mm_add_epi32(abef, abefStart);
    cdgh = _mm_add_epi32(cdgh, cdghStart);
  }
  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}

bool UseSha() {
  static const bool has = ProcessorHasSha();
  return has;
}

#endif

void Compress(bool useSha, std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks) {
#if defined(LT_SHA_X86)
  if (useSha) {
    CompressSha(state, data, blocks);
    return;
  }
#endif
  CompressPlain(state, data, blocks);
}

}  // namespace

// The instruction path is taken only when the caller allows it and the processor supports it.
FastSha256::FastSha256(bool allowShaInstructions) : useSha_(allowShaInstructions && UsesShaInstructions()) { Reset(); }

void FastSha256::Reset() {
  static const std::uint32_t kStart[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(state_, kStart, sizeof state_);
  pendingSize_ = 0;
  totalBytes_ = 0;
}

bool FastSha256::UsesShaInstructions() {
#if defined(LT_SHA_X86)
  return UseSha();
#else
  return false;
#endif
}

void FastSha256::Update(const void* data, std::size_t size) {
  const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
  totalBytes_ += size;
  if (pendingSize_ != 0) {
    // First tops up a partly filled block; when the input still does not complete it, everything
    // stays pending.
    std::size_t take = size < 64 - pendingSize_ ? size : 64 - pendingSize_;
    std::memcpy(pending_ + pendingSize_, bytes, take);
    pendingSize_ += take;
    bytes += take;
    size -= take;
    if (pendingSize_ < 64) return;
    Compress(useSha_, state_, pending_, 1);
    pendingSize_ = 0;
  }
  if (size >= 64) {
    // Whole blocks are compressed straight from the caller's buffer. Only the remainder, under 64
    // bytes, is kept, so pendingSize_ stays below 64 between calls.
    Compress(useSha_, state_, bytes, size / 64);
    bytes += size / 64 * 64;
    size %= 64;
  }
  if (size != 0) {
    std::memcpy(pending_, bytes, size);
    pendingSize_ = size;
  }
}

Sha256Digest FastSha256::Finish() {
  const std::uint64_t bits = totalBytes_ * 8;
  std::uint8_t tail[72] = {0x80};
  // Padding leaves room for the 8 length bytes at the end of a block. With 10 bytes pending,
  // padding is 46 and the 54 tail bytes complete one block; with 60 pending, it is 60 and 68 bytes
  // fill two. At most 64 plus 8 are needed, hence 72.
  std::size_t padding = (pendingSize_ < 56 ? 56 : 120) - pendingSize_;
  for (int i = 0; i < 8; ++i) tail[padding + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  Update(tail, padding + 8);
  Sha256Digest digest;
  for (int i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<std::uint8_t>(state_[i] >> 24);
    digest[4 * i + 1] = static_cast<std::uint8_t>(state_[i] >> 16);
    digest[4 * i + 2] = static_cast<std::uint8_t>(state_[i] >> 8);
    digest[4 * i + 3] = static_cast<std::uint8_t>(state_[i]);
  }
  Reset();
  return digest;
}
