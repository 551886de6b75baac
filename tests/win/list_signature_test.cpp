#include <gtest/gtest.h>

#include "TestFiles_win.h"
#include "launcher/update/list/ListSignature_win.h"
#include "launcher/update/list/PackageHashes_win.h"
#include "launcher/update/list/UpdateListCheck_win.h"

namespace {

constexpr LONG kInvalidSignature = static_cast<LONG>(0xC000A000);
constexpr LONG kInvalidParameter = static_cast<LONG>(0xC000000D);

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

TEST_F(ListSignature, KeyOffTheCurveIsRefusedAtImport) {
  EXPECT_EQ(ImportEcdsaP256Key(key_), 0);
  EXPECT_EQ(ImportEcdsaP256Key(Key("other_key.pem")), 0);

  RawSignature raw{};
  ASSERT_TRUE(RawSignatureFromDer(reinterpret_cast<const std::uint8_t*>(signature_.data()), signature_.size(), raw));
  struct Bend {
    const char* what;
    std::size_t byte;
    std::uint8_t mask;
  } bends[] = {{"last bit of y", 63, 0x01}, {"first bit of x", 0, 0x80}, {"a middle byte of y", 40, 0xff}};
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

class JudgeList : public ::testing::Test {
 protected:
  void SetUp() override {
    key_.builtIn = key_.usable = true;
    key_.point = Key("list_key.pem");
    ASSERT_TRUE(WriteWholeFile(folder_ / "list.txt", Fixture("list.txt")));
    ASSERT_TRUE(WriteWholeFile(folder_ / "list.txt.sig", Fixture("list.txt.sig")));
    ASSERT_TRUE(WriteWholeFile(folder_ / "expired.txt", Fixture("expired.txt")));
    ASSERT_TRUE(WriteWholeFile(folder_ / "expired.txt.sig", Fixture("expired.txt.sig")));
  }

  void Record(const char* serial) {
    ASSERT_TRUE(WriteWholeFile(record_, std::string("[ListInfo]\r\nHighestSerial=") + serial + "\r\n"));
  }
  std::string Recorded() {
    char value[64] = {};
    ::GetPrivateProfileStringA(kSerialRecordSection, kSerialRecordKey, "", value, sizeof value, record_.c_str());
    return value;
  }

  ScratchFolder folder_{"judge"};
  std::string record_ = folder_ / "Updata.ini";
  ListKey key_;
  CalendarDay today_{2026, 12, 12};
};

TEST_F(JudgeList, Table) {
  ListKey otherKey = key_;
  otherKey.point = Key("other_key.pem");
  ListKey brokenKey = key_;
  brokenKey.usable = false;
  ListKey noKey;
  std::string changed = Fixture("list.txt");
  changed[changed.size() - 2] ^= 0x01;
  ASSERT_TRUE(WriteWholeFile(folder_ / "changed.txt", changed));

  struct Case {
    const char* what;
    const ListKey* key;
    const char* list;
    const char* signature;  // empty: none fetched
    const char* recordedBefore;
    ListVerdict verdict;
    const char* recordedAfter;
  } cases[] = {
      {"good, first list", &key_, "list.txt", "list.txt.sig", "", ListVerdict::Accepted, "7"},
      {"good, higher serial", &key_, "list.txt", "list.txt.sig", "6", ListVerdict::Accepted, "7"},
      {"the same list again", &key_, "list.txt", "list.txt.sig", "7", ListVerdict::Accepted, "7"},
      {"lower serial", &key_, "list.txt", "list.txt.sig", "8", ListVerdict::LowerSerial, "8"},
      {"unsigned", &key_, "list.txt", "", "", ListVerdict::Unsigned, ""},
      {"signature file missing", &key_, "list.txt", "absent.sig", "", ListVerdict::Unsigned, ""},
      {"other key", &otherKey, "list.txt", "list.txt.sig", "", ListVerdict::BadSignature, ""},
      {"one byte changed", &key_, "changed.txt", "list.txt.sig", "", ListVerdict::BadSignature, ""},
      {"built-in text is no key", &brokenKey, "list.txt", "list.txt.sig", "", ListVerdict::BadSignature, ""},
      {"expired", &key_, "expired.txt", "expired.txt.sig", "", ListVerdict::Expired, ""},
      {"no key: anything goes, nothing recorded", &noKey, "changed.txt", "", "3", ListVerdict::Accepted, "3"},
  };
  for (const Case& c : cases) {
    ::DeleteFileA(record_.c_str());
    if (c.recordedBefore[0] != '\0') Record(c.recordedBefore);
    std::string signature = c.signature[0] != '\0' ? folder_ / c.signature : std::string();
    EXPECT_EQ(JudgeFetchedList(*c.key, folder_ / c.list, signature, record_, today_), c.verdict) << c.what;
    EXPECT_EQ(Recorded(), c.recordedAfter) << c.what;
  }
}

}  // namespace

namespace {

TEST(PackageHashes, WithAKeyOnlyHashedPackagesAreFetched) {
  ScratchFolder folder("hashes");
  const std::string hash(64, 'a');
  ASSERT_TRUE(WriteWholeFile(folder / "list.txt", "[Sha256_All]\r\n0=" + hash + "\r\n1=not-a-hash\r\n"));
  ClientUpdatePlan plan;
  for (int n = 0; n < 3; ++n) plan.packages.push_back(PlannedPackage{n, "http://h/p.7z", "p.7z", 1, "n=t"});

  ClientUpdatePlan withKey = plan;
  ApplyPackageHashes(withKey, folder / "list.txt", "All", true);
  ASSERT_EQ(withKey.packages.size(), 1u);
  EXPECT_EQ(withKey.packages[0].number, 0);
  EXPECT_TRUE(withKey.packages[0].hasSha256);
  EXPECT_EQ(withKey.packages[0].sha256[31], 0xaa);

  ClientUpdatePlan withoutKey = plan;
  ApplyPackageHashes(withoutKey, folder / "list.txt", "All", false);
  ASSERT_EQ(withoutKey.packages.size(), 3u);
  EXPECT_TRUE(withoutKey.packages[0].hasSha256);
  EXPECT_FALSE(withoutKey.packages[1].hasSha256);
  EXPECT_FALSE(withoutKey.packages[2].hasSha256);
}

}  // namespace
