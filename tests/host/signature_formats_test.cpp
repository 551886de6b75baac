/*
 * Checks the text and DER helpers that signature checking rests on: hex and Base64 decoding,
 * reading a P-256 public key from PEM or DER, and turning a DER signature into a fixed 64-byte
 * form with r then s. Fixtures written by openssl pin the good paths. Tables of one-byte changes,
 * truncations and malformed encodings pin the refusals. Several cases also check that a failed
 * parse leaves its output as it was.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "launcher/update/list/SignatureFormats.h"

namespace {

// Opens the file in binary mode so a DER signature's bytes come back unchanged; a missing file
// gives an empty string, so the parse that follows fails instead of the read.
std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(TESTS_SOURCE_DIR) + "/fixtures/signing/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Records a test failure that names the text when it is not valid hex, so a typo in a table shows
// up where it is; the result is whatever HexToBytes left in bytes.
std::vector<std::uint8_t> Hex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(HexToBytes(hex, bytes)) << hex;
  return bytes;
}

// The fixture key's point and the fixture signature's r and s, as openssl prints them.
constexpr char kFixturePoint[] =
    "d2580f610d14fde549566084f90854af09481d3f3c2a82dd7633284c4a433046"
    "f74faf27b0e1823b295e21aaa0495d825433611cf76ddee7a59142fac8b3b296";
// r and s are 64 hex digits each, the two 32-byte halves of a RawSignature.
constexpr char kFixtureR[] = "bc5aa71300e45d60f26eeb34a35b1a387f6c8a22b3644845474a5577257af4f2";
constexpr char kFixtureS[] = "d07e5960c493197fb05ba887b25a4c1bf4fc5e1db2d38184cb1c6e3b90ab039d";

TEST(Hex, RoundTripAndRefusals) {
  std::vector<std::uint8_t> bytes = {0x00, 0x7f, 0x80, 0xff};
  // BytesToHex writes lower case, while decoding takes either case.
  EXPECT_EQ(BytesToHex(bytes.data(), bytes.size()), "007f80ff");
  EXPECT_EQ(Hex("007F80fF"), bytes);
  // Odd length, a non-hex digit, a space and a sign are each refused, and the output vector must
  // keep its earlier content.
  for (const char* bad : {"0", "0g", "zz", "12 4", "-1"}) {
    std::vector<std::uint8_t> untouched = {1};
    EXPECT_FALSE(HexToBytes(bad, untouched)) << bad;
    EXPECT_EQ(untouched, std::vector<std::uint8_t>{1}) << bad;
  }
  // Empty text is valid and clears the output.
  std::vector<std::uint8_t> empty = {1};
  EXPECT_TRUE(HexToBytes("", empty));
  EXPECT_TRUE(empty.empty());
}

TEST(Base64, Table) {
  struct Case {
    const char* text;
    bool ok;
    const char* hex;
  } cases[] = {
      {"", true, ""},          {"TWFu", true, "4d616e"},     {"TWE=", true, "4d61"},
      {"TQ==", true, "4d"},    {"TW\r\nFu", true, "4d616e"}, {"TWF", false, ""},  // not a whole group
      {"TQ=a", false, ""},                                                        // padding in the middle
      {"T===", false, ""},                                                        // too much padding
      {"TQ==TWFu", false, ""},                                                    // data after padding
      {"TW-u", false, ""},                                                        // not in the alphabet
  };
  // Only successful decodes are compared; a refusal is checked by its return value alone.
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(Base64Decode(c.text, bytes), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(BytesToHex(bytes.data(), bytes.size()), c.hex) << c.text;
    }
  }
}

// The point is compared without the 04 byte that comes before it in the DER, so EcPoint holds 64
// bytes.
TEST(PublicKey, PemWrittenByOpensslGivesThePoint) {
  EcPoint point{};
  ASSERT_TRUE(PublicKeyFromPem(ReadFixture("list_key.pem"), point));
  EXPECT_EQ(BytesToHex(point.data(), point.size()), kFixturePoint);
}

TEST(PublicKey, RefusesWhatIsNotAnUncompressedP256Key) {
  std::vector<std::uint8_t> good =
      Hex(std::string("3059301306072a8648ce3d020106082a8648ce3d030107034200") + "04" + kFixturePoint);
  EcPoint point{};
  ASSERT_TRUE(PublicKeyFromDer(good.data(), good.size(), point));

  struct Case {
    const char* what;
    std::size_t offset;  // byte to change in the good DER
    std::uint8_t value;
  } changes[] = {
      {"other key type", 12, 0x03}, {"other curve", 22, 0x22}, {"compressed point", 26, 0x02},
      {"unused bits", 25, 0x01},    {"outer length", 1, 0x58},
  };
  // Each change overwrites one byte of the good DER at a fixed offset, so these offsets hold only
  // while the DER prefix above stays as it is.
  for (const Case& c : changes) {
    std::vector<std::uint8_t> der = good;
    der[c.offset] = c.value;
    EXPECT_FALSE(PublicKeyFromDer(der.data(), der.size(), point)) << c.what;
  }
  // Every truncation, down to zero bytes, must be refused.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_FALSE(PublicKeyFromDer(good.data(), cut, point)) << "cut at " << cut;
  }
  // One trailing byte is refused too: the DER must fill the given length exactly.
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  EXPECT_FALSE(PublicKeyFromDer(trailing.data(), trailing.size(), point));

  // An empty text, a PEM header with a cut body and no end line, and a file that is not PEM at all
  // are each refused.
  EXPECT_FALSE(PublicKeyFromPem("", point));
  EXPECT_FALSE(PublicKeyFromPem("-----BEGIN PUBLIC KEY-----\nMFkw\n", point));
  EXPECT_FALSE(PublicKeyFromPem(ReadFixture("list.txt"), point));
}

TEST(Signature, DerWrittenByOpensslGivesRAndS) {
  std::string der = ReadFixture("list.txt.sig");
  RawSignature raw{};
  ASSERT_TRUE(RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(der.data()), der.size(), raw));
  EXPECT_EQ(BytesToHex(raw.data(), 32), kFixtureR);
  EXPECT_EQ(BytesToHex(raw.data() + 32, 32), kFixtureS);
}

// r32 begins with a byte whose top bit is set, so as a DER integer it needs a 00 sign byte. With
// that byte the integer is accepted and the sign byte dropped; without it the integer reads as
// negative and is refused. The 32-byte case swaps in 7f to clear that bit. Short integers are
// padded on the left, so 1 becomes 31 zero bytes and then 01.
TEST(Signature, Table) {
  const std::string r32 = std::string(kFixtureR);
  struct Case {
    const char* what;
    std::string der;
    bool ok;
    std::string raw;
  } cases[] = {
      {"short integers are left-padded", "3006020101020102", true,
       std::string(62, '0') + "01" + std::string(62, '0') + "02"},
      {"sign byte dropped",
       "3026"
       "022100" +
           r32 + "020101",
       true, r32 + std::string(62, '0') + "01"},
      {"32 bytes without a sign byte",
       "3025"
       "0220" +
           std::string("7f") + r32.substr(2) + "020101",
       true, "7f" + r32.substr(2) + std::string(62, '0') + "01"},
      {"negative integer",
       "3025"
       "0220" +
           r32 + "020101",
       false, ""},
      {"needless leading zero",
       "3007"
       "02020001"
       "020102",
       false, ""},
      {"integer longer than 32 bytes",
       "3027"
       "022201" +
           r32 +
           "00"
           "020101",
       false, ""},
      {"zero", "3006020100020101", false, ""},
      {"empty integer", "30050200020101", false, ""},
      {"trailing garbage", "300602010102010200", false, ""},
      {"garbage inside the sequence", "3009020101020102020103", false, ""},
      {"one integer", "3003020101", false, ""},
      {"sequence length too long", "3008020101020102", false, ""},
      {"integer length too long", "3006020901020102", false, ""},
      {"long length form for a short length", "308106020101020102", false, ""},
      {"not a sequence", "3106020101020102", false, ""},
      {"empty", "", false, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> der = Hex(c.der);
    RawSignature raw{};
    // Filling raw with 0xAA first lets a failing case show that its output was left alone; only
    // the first byte is checked.
    raw.fill(0xAA);
    EXPECT_EQ(RawSignatureFromDer(der.data(), der.size(), raw), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(BytesToHex(raw.data(), raw.size()), c.raw) << c.what;
    } else {
      EXPECT_EQ(raw[0], 0xAA) << c.what << ": output touched on failure";
    }
  }
}

}  // namespace
