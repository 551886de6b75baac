#include <gtest/gtest.h>

#include "TestFiles_win.h"
#include "launcher/update/ListSignature_win.h"

namespace {

constexpr LONG kInvalidSignature = static_cast<LONG>(0xC000A000);

std::string Fixture(const char* name) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(std::string("Z:") + TESTS_SOURCE_DIR + "/fixtures/signing/" + name, bytes)) << name;
  return bytes;
}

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

TEST_F(ListSignature, OpensslSignatureOfTheListVerifies) {
  RawSignature raw{};
  ASSERT_TRUE(RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(signature_.data()), signature_.size(), raw));
  EXPECT_EQ(VerifyEcdsaP256(key_, list_.data(), list_.size(), raw), 0);
  EXPECT_EQ(CheckListSignature(key_, list_, signature_), SignatureCheck::Verified);
}

TEST_F(ListSignature, AnyChangedByteOfTheListIsRefused) {
  RawSignature raw{};
  ASSERT_TRUE(RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(signature_.data()), signature_.size(), raw));
  for (std::size_t i : {std::size_t{0}, list_.size() / 2, list_.size() - 1}) {
    std::string changed = list_;
    changed[i] ^= 0x01;
    EXPECT_EQ(VerifyEcdsaP256(key_, changed.data(), changed.size(), raw), kInvalidSignature) << i;
    EXPECT_EQ(CheckListSignature(key_, changed, signature_), SignatureCheck::Invalid) << i;
  }
  EXPECT_EQ(CheckListSignature(key_, list_ + "\r\n", signature_), SignatureCheck::Invalid);
}

TEST_F(ListSignature, OtherKeyOrDamagedSignatureIsRefused) {
  RawSignature raw{};
  ASSERT_TRUE(RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(signature_.data()), signature_.size(), raw));
  EXPECT_EQ(VerifyEcdsaP256(Key("other_key.pem"), list_.data(), list_.size(), raw), kInvalidSignature);
  EXPECT_EQ(CheckListSignature(Key("other_key.pem"), list_, signature_), SignatureCheck::Invalid);

  std::string damaged = signature_;
  damaged[damaged.size() - 1] ^= 0x01;
  EXPECT_EQ(CheckListSignature(key_, list_, damaged), SignatureCheck::Invalid);
  EXPECT_EQ(CheckListSignature(key_, list_, signature_ + "x"), SignatureCheck::Invalid);
  EXPECT_EQ(CheckListSignature(key_, list_, ""), SignatureCheck::Invalid);
}

TEST_F(ListSignature, KeyOffTheCurveIsNotAccepted) {
  RawSignature raw{};
  ASSERT_TRUE(RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(signature_.data()), signature_.size(), raw));
  EcPoint bent = key_;
  bent[63] ^= 0x01;
  EXPECT_NE(VerifyEcdsaP256(bent, list_.data(), list_.size(), raw), 0);
}

}  // namespace
