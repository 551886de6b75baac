/*
 * Exercises the launcher's root-of-trust chain: parsing root files and list-signature files,
 * counting distinct signers, accepting a new root only at exactly the next version and only when
 * both the old and the new key sets meet their thresholds, and turning the walk's end into a
 * verdict on the list. One TestSigners instance holds seven keys for the whole suite; it builds
 * signed root texts and signs lists with chosen keys. Most tests start from First, version 1 over
 * keys A, B and C with threshold 2, and check outcomes through RootStep, SignatureCheck and
 * ListVerdict values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSigners.h"
#include "launcher/update/list/RootChain.h"
#include "launcher/update/list/RootFile.h"
#include "launcher/update/list/SignatureLines.h"
#include "publish/keys/Signing.h"

namespace {

// Keys 0 to 2 (A, B, C) make the first root, 2 of 3; D and E join later; 5 and 6 are a
// thief's own.
enum { A, B, C, D, E, X, Y, kKeys };

// Fixture that shares one set of test keys across the suite and gives each test its own verifier.
class RootChainTest : public ::testing::Test {
 protected:
  // The keys are made once per suite, not once per test; signers_ is a raw pointer created here
  // and deleted in TearDownTestSuite.
  static void SetUpTestSuite() { signers_ = new TestSigners(kKeys); }
  static void TearDownTestSuite() {
    delete signers_;
    signers_ = nullptr;
  }
  // Each test stops at once if the shared signers could not be made, rather than reporting
  // verdicts built on missing keys.
  void SetUp() override { ASSERT_TRUE(signers_->Ok()); }

  // Parses text that must be a valid root, recording a failure with the reason and the text when
  // it is not; it returns the Root either way.
  static Root Parsed(const std::string& text) {
    Root root;
    const char* why = "";
    EXPECT_TRUE(ParseRoot(text, root, why)) << why << "\n" << text;
    return root;
  }
  // RootText takes the version, the root's keys, the threshold, the keys that sign it and,
  // optionally, an expiry day; the first root carries no signatures.
  static Root First() { return Parsed(signers_->RootText(1, {A, B, C}, 2, {})); }

  // Shared by every test in the suite, while verifier_ is made anew for each test.
  static TestSigners* signers_;
  LibcryptoVerifier verifier_;
};

TestSigners* RootChainTest::signers_ = nullptr;

TEST_F(RootChainTest, ARootReadsBackAsWrittenAndItsBodyIsTheSignedBytes) {
  // The body is everything before the first signature line, so the signatures cover the header,
  // version, expiry, threshold and keys.
  const std::string text = signers_->RootText(7, {A, B, C}, 2, {B, C}, CalendarDay{2031, 2, 28});
  Root root = Parsed(text);
  EXPECT_EQ(root.version, 7u);
  EXPECT_EQ(FormatCalendarDay(root.expires), "2031-02-28");
  EXPECT_EQ(root.threshold, 2u);
  EXPECT_EQ(root.keys, signers_->Points({A, B, C}));
  ASSERT_EQ(root.signatures.size(), 2u);
  EXPECT_EQ(root.body, text.substr(0, text.find("signature ")));
  EXPECT_EQ(root.body.substr(0, 25), "LoginTarn root\nversion 7\n");
  // Formatting the parsed root gives back the exact input bytes.
  EXPECT_EQ(FormatRoot(root), text);
}

// Anything but the one layout is refused whole, whatever a lenient reader would make of it.
TEST_F(RootChainTest, AnythingButTheLayoutIsNoRoot) {
  // A valid version 2 root over A and B with threshold 1, signed by A; each case below changes one
  // thing in it.
  const std::string good = signers_->RootText(2, {A, B}, 1, {A});
  const std::string body = good.substr(0, good.find("signature "));
  const std::string keyA = "key " + KeyHex(signers_->Point(A)) + "\n";
  const std::string keyB = "key " + KeyHex(signers_->Point(B)) + "\n";
  std::string upper = KeyHex(signers_->Point(B));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Flipping the lowest bit of the last byte keeps a well-formed hex key that the parser must
  // refuse as off the curve.
  EcPoint offCurve = signers_->Point(B);
  offCurve[63] ^= 1;
  // Replaces only the first occurrence of from, which each case is written to contain.
  auto replace = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  // Builds a body with 33 key lines for the key-count case.
  std::string thirtyThree = "LoginTarn root\nversion 2\nexpires 2099-12-31\nthreshold 1\n";
  for (int i = 0; i < 33; ++i) thirtyThree += keyA;
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"CR LF line ends", replace(good, "version 2\n", "version 2\r\n")},
      {"no final line break", good.substr(0, good.size() - 1)},
      {"another header", replace(good, "LoginTarn root", "LoginTarn Root")},
      {"version 0", replace(good, "version 2", "version 0")},
      {"a leading zero", replace(good, "version 2", "version 02")},
      {"a version over nine digits", replace(good, "version 2", "version 1000000000")},
      {"a day that does not exist", replace(good, "2099-12-31", "2099-02-30")},
      {"threshold 0", replace(good, "threshold 1", "threshold 0")},
      {"a threshold above the keys", replace(good, "threshold 1", "threshold 3")},
      {"uppercase hex", replace(good, KeyHex(signers_->Point(B)), upper)},
      {"a key off the curve", replace(good, KeyHex(signers_->Point(B)), KeyHex(offCurve))},
      {"a key twice", replace(good, keyB, keyA)},
      {"no key", replace(good, keyA + keyB, "")},
      {"33 keys", thirtyThree},
      {"two blanks", replace(good, "threshold 1", "threshold  1")},
      {"an empty line", replace(good, "threshold 1\n", "threshold 1\n\n")},
      {"a key after a signature", good + keyB},
      {"a line of its own", good + "comment here\n"},
      {"a signature that is no DER", good.substr(0, good.rfind(' ') + 1) + "3000\n"},
      {"a signature line's key cut short", replace(good, "signature " + KeyHex(signers_->Point(A)), "signature ab")},
      {"body alone, but the fields swapped",
       replace(body, "version 2\nexpires 2099-12-31\n", "expires 2099-12-31\nversion 2\n")},
  };
  // version is preset to 99, so a refused parse can be seen to leave the output root untouched.
  for (const auto& c : cases) {
    Root root;
    root.version = 99;
    const char* why = "";
    EXPECT_FALSE(ParseRoot(c.text, root, why)) << c.what;
    EXPECT_EQ(root.version, 99u) << c.what;
  }
  Root root;
  const char* why = "";
  // A body with no signatures is well-formed; whether enough keys signed is left to the signature
  // and step checks.
  EXPECT_TRUE(ParseRoot(body, root, why)) << "a root without signatures is a root: " << why;
  // Text one byte over kMaxRootFileBytes is refused on its size, whatever it holds.
  EXPECT_FALSE(ParseRoot(std::string(kMaxRootFileBytes + 1, 'x'), root, why));
}

TEST_F(RootChainTest, TheListsSignatureFileReadsBackAndRefusesOtherText) {
  const std::string list = "[ListInfo]\r\nSerial=3\r\n";
  std::vector<SignatureLine> lines = signers_->SignAll({A, C}, list);
  // The signature file is a header line and then one line per signature; parsing must give back
  // the key, the DER and the raw form of each line.
  const std::string text = FormatListSignatures(lines);
  std::vector<SignatureLine> parsed;
  const char* why = "";
  ASSERT_TRUE(ParseListSignatures(text, parsed, why)) << why;
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[1].key, signers_->Point(C));
  EXPECT_EQ(parsed[1].der, lines[1].der);
  EXPECT_EQ(parsed[1].raw, lines[1].raw);
  // Refused below: the text without its header, the header with CR LF, 65 signature lines, a bare
  // signature line, and text that lacks its final line break.
  std::string sixtyFive = std::string(kListSignaturesHeader) + "\n";
  for (int i = 0; i < 65; ++i) sixtyFive += FormatSignatureLine(lines[0].key, lines[0].der);
  const std::string refused[] = {text.substr(text.find('\n') + 1), "LoginTarn list signatures\r\n", sixtyFive,
                                 text + "signature\n", text.substr(0, text.size() - 1)};
  for (const std::string& bad : refused) {
    EXPECT_FALSE(ParseListSignatures(bad, parsed, why)) << bad.substr(0, 40);
  }
  // A header with no signature lines is a valid, empty file, and parsed is cleared rather than
  // kept from before.
  EXPECT_TRUE(ParseListSignatures(std::string(kListSignaturesHeader) + "\n", parsed, why));
  EXPECT_TRUE(parsed.empty());
}

// The faults mature update systems found in their own code, as cases of one rule: a key is
// its point, and counts once.
TEST_F(RootChainTest, EachDistinctKeyCountsOnce) {
  const std::string list = "[ListInfo]\r\nSerial=9\r\nExpires=2099-01-01\r\n";
  Root root = First();
  // CountSigners checks each signature against this digest of the list, so overOther, which was
  // signed over other bytes, does not count.
  Sha256Digest digest{};
  ASSERT_TRUE(verifier_.Digest(list, digest));
  SignatureLine a1 = signers_->Sign(A, list);
  SignatureLine a2 = signers_->Sign(A, list);  // another signature by the same key
  // The two signatures by A differ in their bytes, so only counting by key can keep them from
  // counting twice.
  ASSERT_NE(a1.der, a2.der);
  SignatureLine b = signers_->Sign(B, list);
  SignatureLine stranger = signers_->Sign(X, list);
  SignatureLine overOther = signers_->Sign(C, list + " ");
  const struct {
    const char* what;
    std::vector<EcPoint> keys;
    std::vector<SignatureLine> lines;
    std::size_t counted;
  } cases[] = {
      {"one key listed under two names", signers_->Points({A, A, B}), {a1, a2}, 1},
      {"one signature listed twice", root.keys, {a1, a1}, 1},
      {"two signatures of one key", root.keys, {a1, a2}, 1},
      {"two keys", root.keys, {a1, b}, 2},
      {"a key the root does not hold", root.keys, {a1, stranger}, 1},
      {"a signature over other bytes", root.keys, {overOther, b}, 1},
      {"no signature", root.keys, {}, 0},
  };
  // Only distinct key points that the given key list holds and whose signatures verify are
  // counted. Duplicates in either list, strangers and signatures over other bytes add nothing;
  // with keys A, A, B, the signatures a1 and a2 count as 1.
  for (const auto& c : cases) {
    EXPECT_EQ(CountSigners(c.keys, c.lines, digest, verifier_), c.counted) << c.what;
  }

  // As a 2-of-3 root judges the list.
  const struct {
    const char* what;
    std::vector<SignatureLine> lines;
    SignatureCheck check;
    ListVerdict verdict;
  } lists[] = {
      {"two keys", {a1, b}, SignatureCheck::Verified, ListVerdict::Accepted},
      {"one key of the three", {a1}, SignatureCheck::TooFewSigners, ListVerdict::TooFewSigners},
      {"one signature twice", {a1, a1}, SignatureCheck::TooFewSigners, ListVerdict::TooFewSigners},
      {"one key, two signatures", {a1, a2}, SignatureCheck::TooFewSigners, ListVerdict::TooFewSigners},
      {"a key of the root and a stranger", {b, stranger}, SignatureCheck::TooFewSigners, ListVerdict::TooFewSigners},
      {"none that counts", {stranger, overOther}, SignatureCheck::Invalid, ListVerdict::BadSignature},
  };
  // The list's info matches its text, serial 9 and a far expiry, so each verdict follows from the
  // signature check.
  ListInfo info;
  info.hasSerial = info.hasExpiry = true;
  info.serial = 9;
  info.expires = CalendarDay{2099, 1, 1};
  for (const auto& c : lists) {
    // With threshold 2, one distinct verified key gives TooFewSigners, while no counted key at all
    // gives Invalid, which DecideList reports as BadSignature.
    SignatureCheck check = CheckListSignatures(root, list, &c.lines, verifier_);
    EXPECT_EQ(check, c.check) << c.what;
    EXPECT_EQ(DecideList(true, check, info, false, 0, CalendarDay{2030, 1, 1}), c.verdict) << c.what;
  }
  // A null lines pointer gives Missing rather than Invalid.
  EXPECT_EQ(CheckListSignatures(root, list, nullptr, verifier_), SignatureCheck::Missing);
}

TEST_F(RootChainTest, ANewRootNeedsBothThresholdsAndExactlyTheNextVersion) {
  const Root first = First();
  // A new root needs the old threshold of old keys and its own threshold of its own keys. For {B,
  // C, D} signed by B and C, both keys count on both sides: 2 of 2 and 2 of 2. When both fall
  // short, as with A and D, the result is TooFewOldKeys, so the old keys are judged first.
  const struct {
    const char* what;
    std::string text;
    RootStep step;
  } cases[] = {
      {"signed by two old keys and two of its own", signers_->RootText(2, {B, C, D}, 2, {B, C}), RootStep::Accepted},
      {"signed by old and new keys apart", signers_->RootText(2, {C, D, E}, 2, {A, B, D, E}), RootStep::Accepted},
      {"signed only by the old keys", signers_->RootText(2, {C, D, E}, 2, {A, B}), RootStep::TooFewOwnKeys},
      {"signed only by the new keys", signers_->RootText(2, {C, D, E}, 2, {D, E}), RootStep::TooFewOldKeys},
      {"signed by one old key", signers_->RootText(2, {A, B, C}, 2, {A, D}), RootStep::TooFewOldKeys},
      {"a thief's root: key A and keys of his own", signers_->RootText(2, {A, X, Y}, 2, {A, X, Y}),
       RootStep::TooFewOldKeys},
      {"one old key under two signatures", signers_->RootText(2, {A, B, C}, 2, {A, A}), RootStep::TooFewOldKeys},
      {"a version jump", signers_->RootText(3, {B, C, D}, 2, {B, C}), RootStep::WrongVersion},
      {"the same version", signers_->RootText(1, {B, C, D}, 2, {B, C}), RootStep::WrongVersion},
      {"not a root", "LoginTarn root\nversion 2\n", RootStep::Malformed},
  };
  // Only version 2 follows version 1, so 3 and 1 are both WrongVersion; text that is no root is
  // Malformed.
  for (const auto& c : cases) {
    Root next;
    EXPECT_EQ(CheckRootStep(first, c.text, verifier_, next), c.step) << c.what;
    if (c.step == RootStep::Accepted) {
      EXPECT_EQ(next.version, 2u) << c.what;
    }
  }
  // A lower version than the one the chain stands at.
  Root second = Parsed(signers_->RootText(2, {B, C, D}, 2, {B, C}));
  Root next;
  // From version 2, a version 1 root is WrongVersion even when signed by every key of the current
  // root.
  EXPECT_EQ(CheckRootStep(second, signers_->RootText(1, {B, C, D}, 2, {B, C, D}), verifier_, next),
            RootStep::WrongVersion);
}

TEST_F(RootChainTest, ARootThatFailedOnceIsRefusedForGood) {
  // One refused step marks the chain broken; every later step is then ChainBroken, even a valid
  // one and even after BeginWalk.
  RootChain chain(First());
  chain.BeginWalk();
  EXPECT_EQ(chain.Step(signers_->RootText(2, {A, X, Y}, 2, {A, X, Y}), verifier_), RootStep::TooFewOldKeys);
  EXPECT_TRUE(chain.Broken());
  // The good root after it, in this walk or the next, and the list: nothing.
  EXPECT_EQ(chain.Step(signers_->RootText(2, {B, C, D}, 2, {B, C}), verifier_), RootStep::ChainBroken);
  // A new walk does not clear the broken state.
  chain.BeginWalk();
  EXPECT_EQ(chain.Step(signers_->RootText(2, {B, C, D}, 2, {B, C}), verifier_), RootStep::ChainBroken);
  EXPECT_EQ(chain.Newest().version, 1u);
  EXPECT_EQ(DecideRoot(RootWalkEnd::Broken, chain.Newest(), 0, CalendarDay{2030, 1, 1}), ListVerdict::RootBroken);
}

TEST_F(RootChainTest, AWalkTakesAtMostItsStepsAndTheNextWalkGoesOn) {
  RootChain chain(First());
  chain.BeginWalk();
  std::vector<std::string> roots;
  // Each rotation hands over between the same three keys: signatures of 2 of 3 count both ways.
  for (std::uint64_t v = 2; v <= kMaxRootSteps + 2; ++v) roots.push_back(signers_->RootText(v, {A, B, C}, 2, {A, B}));
  // Versions 2 through kMaxRootSteps + 2 give kMaxRootSteps + 1 roots, one more than a single walk
  // may take.
  for (int i = 0; i < kMaxRootSteps; ++i) ASSERT_EQ(chain.Step(roots[i], verifier_), RootStep::Accepted) << i;
  // The step past the limit is TooManySteps, which leaves the chain whole, and ending there gives
  // RootUnfinished.
  EXPECT_EQ(chain.Step(roots[kMaxRootSteps], verifier_), RootStep::TooManySteps);
  EXPECT_FALSE(chain.Broken());
  // With kMaxRootSteps = N, the chain has gone from version 1 to N + 1.
  EXPECT_EQ(chain.Newest().version, static_cast<std::uint64_t>(kMaxRootSteps + 1));
  EXPECT_EQ(DecideRoot(RootWalkEnd::Unfinished, chain.Newest(), 0, CalendarDay{2030, 1, 1}),
            ListVerdict::RootUnfinished);
  // BeginWalk resets the step count, so the root refused above is now accepted and the next
  // expected version becomes N + 3.
  chain.BeginWalk();
  EXPECT_EQ(chain.Step(roots[kMaxRootSteps], verifier_), RootStep::Accepted);
  EXPECT_EQ(chain.NextVersion(), static_cast<std::uint64_t>(kMaxRootSteps + 3));
}

// An expired root still hands over to the next; it never judges a list. A chain that ends
// below the version recorded before judges nothing either.
TEST_F(RootChainTest, AnExpiredRootIsASteppingStoneAndTheRecordIsAFloor) {
  const CalendarDay today{2030, 6, 1};
  // The first root expired long before today, yet it still signs the handover to version 2; expiry
  // only matters for the root where the walk ends.
  RootChain chain(Parsed(signers_->RootText(1, {A, B, C}, 2, {}, CalendarDay{2020, 1, 1})));
  chain.BeginWalk();
  ASSERT_EQ(chain.Step(signers_->RootText(2, {B, C, D}, 2, {A, B, C}, CalendarDay{2030, 5, 31}), verifier_),
            RootStep::Accepted);
  // Version 2 expires the day before today, so a walk that ends there gives RootExpired.
  EXPECT_EQ(DecideRoot(RootWalkEnd::Complete, chain.Newest(), 0, today), ListVerdict::RootExpired);
  // Version 3 expires on today itself and is still accepted; the check one day later gives
  // RootExpired, so a root holds through its expiry day.
  ASSERT_EQ(chain.Step(signers_->RootText(3, {B, C, D}, 2, {C, D}, CalendarDay{2030, 6, 1}), verifier_),
            RootStep::Accepted);
  // recorded is the highest version seen before. Ending at version 3 is accepted for a record of 0
  // to 3, and gives RootRolledBack for a record of 4.
  const struct {
    std::uint64_t recorded;
    ListVerdict verdict;
  } cases[] = {
      {0, ListVerdict::Accepted},
      {2, ListVerdict::Accepted},
      {3, ListVerdict::Accepted},
      {4, ListVerdict::RootRolledBack},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideRoot(RootWalkEnd::Complete, chain.Newest(), c.recorded, today), c.verdict) << c.recorded;
  }
  EXPECT_EQ(DecideRoot(RootWalkEnd::Complete, chain.Newest(), 0, CalendarDay{2030, 6, 2}), ListVerdict::RootExpired);
}

TEST_F(RootChainTest, AOneKeyLauncherTrustsItsKeyAloneAndForever) {
  // OneKeyRoot wraps a single key as a root: a list signed by that key verifies, and one signed by
  // any other key is Invalid.
  Root root = OneKeyRoot(signers_->Point(A));
  const std::string list = "[LoginUp]\r\n";
  std::vector<SignatureLine> byA = signers_->SignAll({A}, list);
  std::vector<SignatureLine> byB = signers_->SignAll({B}, list);
  EXPECT_EQ(CheckListSignatures(root, list, &byA, verifier_), SignatureCheck::Verified);
  EXPECT_EQ(CheckListSignatures(root, list, &byB, verifier_), SignatureCheck::Invalid);
  // Even at this far-future day the one-key root is accepted and not refused for expiry.
  EXPECT_EQ(DecideRoot(RootWalkEnd::Complete, root, 0, CalendarDay{9999, 12, 31}), ListVerdict::Accepted);
}

}  // namespace
