/*
 * Checks IsPointOnP256 on points given as hex x and y: known points expected on the curve, and
 * small changes of them expected off it. Point joins the two coordinates, decodes the hex and
 * copies it into an EcPoint. Point fails the test if the hex does not decode or its length is not
 * the EcPoint's size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/update/list/P256Point.h"

namespace {

EcPoint Point(const std::string& x, const std::string& y) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(HexToBytes(x + y, bytes));
  EcPoint point{};
  EXPECT_EQ(bytes.size(), point.size());
  std::copy(bytes.begin(), bytes.end(), point.begin());
  return point;
}

constexpr char kGx[] = "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296";
constexpr char kGy[] = "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";
// An x equal to kPrime is congruent to 0, so with kYAtZero it would name the x = 0 point, which
// the table takes. The table expects it refused, so a coordinate must lie below this value.
constexpr char kPrime[] = "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
// y of the curve's point with x = 0.
constexpr char kYAtZero[] = "66485c780e2f83d72433bd5d84a06bb6541c2af31dae871728bf856a174f93f4";

TEST(P256Point, Table) {
  struct Case {
    const char* what;
    std::string x, y;
    bool onCurve;
  } cases[] = {
      {"the generator", kGx, kGy, true},
      {"twice the generator", "7cf27b188d034f7e8a52380304b51ac3c08969e277f21b35a60b48fc47669978",
       "07775510db8ed040293d9ac69f7430dbba7dade63ce982299e04b79d227873d1", true},
      {"the generator negated (p - y)", kGx, "b01cbd1c01e58065711814b583f061e9d431cca994cea1313449bf97c840ae0a", true},
      {"the test key", "d2580f610d14fde549566084f90854af09481d3f3c2a82dd7633284c4a433046",
       "f74faf27b0e1823b295e21aaa0495d825433611cf76ddee7a59142fac8b3b296", true},
      {"x = 0", std::string(64, '0'), kYAtZero, true},
      {"last bit of y changed", kGx, "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f4", false},
      {"first byte of x changed", "6a17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296", kGy, false},
      {"x = p: the point of x = 0 written out of range", kPrime, kYAtZero, false},
      {"y = 0", kGx, std::string(64, '0'), false},
      {"all zeros", std::string(64, '0'), std::string(64, '0'), false},
      {"all ones", std::string(64, 'f'), std::string(64, 'f'), false},
  };
  // Each row's name appears in the failure message.
  for (const Case& c : cases) EXPECT_EQ(IsPointOnP256(Point(c.x, c.y)), c.onCurve) << c.what;
}

}  // namespace
