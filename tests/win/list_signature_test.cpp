/*
 * Tests checking of the update list's signature and judging of the list, using keys, lists and
 * signatures from fixture files. VerifyEcdsaP256 takes a signature already decoded from DER and
 * returns a status, where zero means verified; CheckListSignature takes the DER bytes and returns
 * a SignatureCheck. Key import is tested on its own to show that a bent point fails there, before
 * any signature is looked at. ListJudgement runs JudgeList through a table of key, list, signature
 * and earlier serial, checking the verdict, whether the serial is raised, and that only an
 * accepted list comes back parsed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "TestFiles_win.h"
#include "launcher/update/list/ListSignature_win.h"
#include "launcher/update/list/UpdateListCheck_win.h"

namespace {

// Statuses compared with what ImportEcdsaP256Key and VerifyEcdsaP256 return; success is zero.
constexpr LONG kInvalidSignature = static_cast<LONG>(0xC000A000);
constexpr LONG kInvalidParameter = static_cast<LONG>(0xC000000D);

// Reads a fixture from the source tree's signing folder. A missing file fails the test with its
// name but still returns, with an empty string.
std::string Fixture(const char* name) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(std::string("Z:") + TESTS_SOURCE_DIR + "/fixtures/signing/" + name, bytes)) << name;
  return bytes;
}

// On a parse failure the test fails and a zeroed point is returned.
EcPoint Key(const char* name) {
  EcPoint key{};
  EXPECT_TRUE(PublicKeyFromPem(Fixture(name), key)) << name;
  return key;
}

class ListSignature : public ::testing::Test {
 protected:
  std::string list_ = Fixture("list.txt");
  std::string signature_ = Fixture("list.txt.sig");
  EcPoint key_ = Key("list_key.pem");
};

// Checks the same signature both ways: raw, after DER decoding, through VerifyEcdsaP256, and as
// DER through CheckListSignature.
TEST_F(ListSignature, OpensslSignatureOfTheListVerifies) {
  RawSignature raw{};
  ASSERT_TRUE(RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(signature_.data()), signature_.size(), raw));
  EXPECT_EQ(VerifyEcdsaP256(key_, list_.data(), list_.size(), raw), 0);
  EXPECT_EQ(CheckListSignature(key_, list_, signature_), SignatureCheck::Verified);
}

TEST_F(ListSignature, AnyChangedByteOfTheListIsRefused) {
  RawSignature raw{};
  ASSERT_TRUE(RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(signature_.data()), signature_.size(), raw));
  // Flips the lowest bit of the first, the middle and the last byte, so every part of the list is
  // shown to be covered.
  for (std::size_t i : {std::size_t{0}, list_.size() / 2, list_.size() - 1}) {
    std::string changed = list_;
    changed[i] ^= 0x01;
    EXPECT_EQ(VerifyEcdsaP256(key_, changed.data(), changed.size(), raw), kInvalidSignature) << i;
    EXPECT_EQ(CheckListSignature(key_, changed, signature_), SignatureCheck::Invalid) << i;
  }
  // Extra bytes after the signed text are refused too, not ignored.
  EXPECT_EQ(CheckListSignature(key_, list_ + "\r\n", signature_), SignatureCheck::Invalid);
}

TEST_F(ListSignature, OtherKeyOrDamagedSignatureIsRefused) {
  RawSignature raw{};
  ASSERT_TRUE(RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(signature_.data()), signature_.size(), raw));
  EXPECT_EQ(VerifyEcdsaP256(Key("other_key.pem"), list_.data(), list_.size(), raw), kInvalidSignature);
  EXPECT_EQ(CheckListSignature(Key("other_key.pem"), list_, signature_), SignatureCheck::Invalid);

  // Damaging the last DER byte, appending a byte and giving an empty signature must all give
  // Invalid.
  std::string damaged = signature_;
  damaged[damaged.size() - 1] ^= 0x01;
  EXPECT_EQ(CheckListSignature(key_, list_, damaged), SignatureCheck::Invalid);
  EXPECT_EQ(CheckListSignature(key_, list_, signature_ + "x"), SignatureCheck::Invalid);
  EXPECT_EQ(CheckListSignature(key_, list_, ""), SignatureCheck::Invalid);
}

TEST_F(ListSignature, KeyOffTheCurveIsRefusedAtImport) {
  // Both fixture keys must import (status 0) before bent copies of them are tried.
  EXPECT_EQ(ImportEcdsaP256Key(key_), 0);
  EXPECT_EQ(ImportEcdsaP256Key(Key("other_key.pem")), 0);

  RawSignature raw{};
  ASSERT_TRUE(RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(signature_.data()), signature_.size(), raw));
  struct Bend {
    const char* what;
    std::size_t byte;
    std::uint8_t mask;
  } bends[] = {{"last bit of y", 63, 0x01}, {"first bit of x", 0, 0x80}, {"a middle byte of y", 40, 0xff}};
  // Each case flips bits of one byte of the point. Import must refuse it with kInvalidParameter,
  // and verification must report that same status instead of kInvalidSignature.
  for (const Bend& b : bends) {
    EcPoint bent = key_;
    bent[b.byte] ^= b.mask;
    EXPECT_EQ(ImportEcdsaP256Key(bent), kInvalidParameter) << b.what;
    // The verification ends at the import: the key's fault, not the signature's.
    EXPECT_EQ(VerifyEcdsaP256(bent, list_.data(), list_.size(), raw), kInvalidParameter) << b.what;
  }
}

}  // namespace

namespace {

// A built-in, usable key read from the list key fixture, and a fixed day, so that expiry answers
// don't depend on the clock.
class ListJudgement : public ::testing::Test {
 protected:
  void SetUp() override {
    key_.builtIn = key_.usable = true;
    key_.point = Key("list_key.pem");
  }

  ListKey key_;
  CalendarDay today_{2026, 12, 12};
};

TEST_F(ListJudgement, Table) {
  // otherKey is usable but signs nothing here, brokenKey keeps the right point but is marked
  // unusable, and noKey is a default ListKey.
  ListKey otherKey = key_;
  otherKey.point = Key("other_key.pem");
  ListKey brokenKey = key_;
  brokenKey.usable = false;
  ListKey noKey;
  const std::string list = Fixture("list.txt");
  const std::string signature = Fixture("list.txt.sig");
  std::string changed = list;
  // One bit of the second-to-last byte breaks the signature. The no-key case still accepts this
  // text and finds Stage0_All in it.
  changed[changed.size() - 2] ^= 0x01;
  const std::string expired = Fixture("expired.txt");
  const std::string expiredSignature = Fixture("expired.txt.sig");

  // recordedBefore is the serial kept from an earlier list; empty means none. The fixture list's
  // serial is 7, so 6 is raised, 7 is accepted without raising and 8 gives LowerSerial.
  struct Case {
    const char* what;
    const ListKey* key;
    const std::string* list;
    const std::string* signature;  // null: none fetched
    std::optional<std::uint64_t> recordedBefore;
    ListVerdict verdict;
    bool raisesSerial;
  } cases[] = {
      {"good, first list", &key_, &list, &signature, {}, ListVerdict::Accepted, true},
      {"good, higher serial", &key_, &list, &signature, 6, ListVerdict::Accepted, true},
      {"the same list again", &key_, &list, &signature, 7, ListVerdict::Accepted, false},
      {"lower serial", &key_, &list, &signature, 8, ListVerdict::LowerSerial, false},
      {"unsigned", &key_, &list, nullptr, {}, ListVerdict::Unsigned, false},
      {"other key", &otherKey, &list, &signature, {}, ListVerdict::BadSignature, false},
      {"one byte changed", &key_, &changed, &signature, {}, ListVerdict::BadSignature, false},
      {"built-in text is no key", &brokenKey, &list, &signature, {}, ListVerdict::BadSignature, false},
      {"expired", &key_, &expired, &expiredSignature, {}, ListVerdict::Expired, false},
      {"no key: anything goes, nothing recorded", &noKey, &changed, nullptr, 3, ListVerdict::Accepted, false},
  };
  for (const Case& c : cases) {
    // JudgeList gets the key, the text, the optional signature, the earlier serial, the day and a
    // name. It returns the verdict, whether the stored serial should be raised, that serial and
    // the parsed text.
    JudgedList judged = JudgeList(*c.key, *c.list, c.signature, c.recordedBefore, today_, "list.txt");
    EXPECT_EQ(judged.verdict, c.verdict) << c.what;
    EXPECT_EQ(judged.raisesSerial, c.raisesSerial) << c.what;
    // The serial is only checked when it is to be raised; it must then be the fixture's 7.
    if (judged.raisesSerial) {
      EXPECT_EQ(judged.serial, 7u) << c.what;
    }
    // The accepted list comes parsed; a refused one is never parsed.
    EXPECT_EQ(judged.text.HasSection("Stage0_All"), c.verdict == ListVerdict::Accepted) << c.what;
  }
}

}  // namespace
