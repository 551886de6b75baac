#include "launcher/update/list/P256Point.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kLimbs = 8;
// Little-endian 32-bit limbs of a number below 2^256.
using Element = std::array<std::uint32_t, kLimbs>;

// p = 2^256 - 2^224 + 2^192 + 2^96 - 1 and the curve's b, both little-endian.
constexpr Element kPrime = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000,
                            0x00000000, 0x00000000, 0x00000001, 0xFFFFFFFF};
constexpr Element kB = {0x27D2604B, 0x3BCE3C3E, 0xCC53B0F6, 0x651D06B0, 0x769886BC, 0xB3EBBD55, 0xAA3A93E7, 0x5AC635D8};

Element FromBigEndian(const std::uint8_t* bytes) {
  Element e{};
  for (std::size_t i = 0; i < 32; ++i) e[(31 - i) / 4] |= static_cast<std::uint32_t>(bytes[i]) << (8 * ((31 - i) % 4));
  return e;
}

bool Below(const Element& a, const Element& b) {
  for (std::size_t i = kLimbs; i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

// a - b for a >= b, or a - b + 2^256 otherwise; the borrow out.
std::uint32_t Subtract(Element& a, const Element& b) {
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < kLimbs; ++i) {
    std::uint64_t d = static_cast<std::uint64_t>(a[i]) - b[i] - borrow;
    a[i] = static_cast<std::uint32_t>(d);
    borrow = (d >> 32) & 1;
  }
  return static_cast<std::uint32_t>(borrow);
}

// Both operands below p.
Element SubMod(Element a, const Element& b) {
  if (Subtract(a, b) != 0) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < kLimbs; ++i) {
      std::uint64_t s = static_cast<std::uint64_t>(a[i]) + kPrime[i] + carry;
      a[i] = static_cast<std::uint32_t>(s);
      carry = s >> 32;
    }
  }
  return a;
}

Element AddMod(const Element& a, const Element& b) {
  Element sum{};
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < kLimbs; ++i) {
    std::uint64_t s = static_cast<std::uint64_t>(a[i]) + b[i] + carry;
    sum[i] = static_cast<std::uint32_t>(s);
    carry = s >> 32;
  }
  if (carry != 0 || !Below(sum, kPrime)) Subtract(sum, kPrime);
  return sum;
}

// The product, reduced one bit at a time from the top: slow, and run once per key.
Element MulMod(const Element& a, const Element& b) {
  std::array<std::uint32_t, 2 * kLimbs> product{};
  for (std::size_t i = 0; i < kLimbs; ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < kLimbs; ++j) {
      std::uint64_t t = static_cast<std::uint64_t>(a[i]) * b[j] + product[i + j] + carry;
      product[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    product[i + kLimbs] = static_cast<std::uint32_t>(carry);
  }
  Element r{};
  for (std::size_t bit = 2 * kLimbs * 32; bit-- > 0;) {
    std::uint32_t top = r[kLimbs - 1] >> 31;
    for (std::size_t i = kLimbs - 1; i > 0; --i) r[i] = (r[i] << 1) | (r[i - 1] >> 31);
    r[0] = (r[0] << 1) | ((product[bit / 32] >> (bit % 32)) & 1);
    // r was below p, so 2r + 1 is below 2p: one subtraction brings it back.
    if (top != 0 || !Below(r, kPrime)) Subtract(r, kPrime);
  }
  return r;
}

}  // namespace

bool IsPointOnP256(const EcPoint& point) {
  Element x = FromBigEndian(point.data());
  Element y = FromBigEndian(point.data() + 32);
  if (!Below(x, kPrime) || !Below(y, kPrime)) return false;
  Element threeX = AddMod(AddMod(x, x), x);
  Element right = AddMod(SubMod(MulMod(MulMod(x, x), x), threeX), kB);
  return MulMod(y, y) == right;
}
