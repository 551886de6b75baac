/*
 * Tests how patch offers from an update list are attached to a client update plan, and how that
 * plan is then sized against free disk space. Each test feeds list text through UpdateListText and
 * plans with PlanClientUpdate against a TagTable record. OfferPatches then swaps full packages for
 * patches or patch chains and collects the URLs it refuses. Steps renders the resulting plan, so
 * chain choices can be compared as strings. The last two tests pass the same plans to
 * PlanSpaceNeeded and FitPlanToRoom.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TagTable.h"
#include "launcher/update/flow/DiskSpaceCheck.h"
#include "launcher/update/list/ClientUpdatePlan.h"
#include "launcher/update/list/DownloadNames.h"
#include "launcher/update/list/PatchOffers.h"
#include "launcher/update/list/UpdateListRules.h"
#include "launcher/update/list/UpdateListText.h"

namespace {

// A 64-character lower-case hex digest; the first test checks that its second byte comes out as
// 0x11.
const std::string kHash = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Entry 1 of three moves from 1.1 to 1.2; the record holds `recorded` for it. The patches that
// failed are `givenUp`.
struct Offered {
  ClientUpdatePlan plan;
  std::vector<std::string> refused;
  // The one planned package's patch; null when it has none.
  const PatchOffer* Patch() const { return Patched() ? &*plan.packages[0].patch : nullptr; }
  bool Patched() const { return plan.packages.size() == 1 && plan.packages[0].IsPatch(); }
  // What the planned packages fetch, in order: "from>to:url" for patches, the URL otherwise.
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    for (const PlannedPackage& p : plan.packages) {
      steps.push_back(p.IsPatch() ? p.patch->fromTag + ">" + p.tag + ":" + p.Fetched().url : p.Fetched().url);
    }
    return steps;
  }
};
Offered OfferFrom(const std::string& listText, const std::vector<std::string>& recorded, bool keyBuiltIn,
                  const std::vector<std::string>& givenUp = {}) {
  UpdateListText list(listText);
  TagTable record(recorded);
  Offered o;
  o.plan = PlanClientUpdate({}, list.NumberedValues("Stage0_All"), record);
  o.refused = OfferPatches(o.plan, list, "All", record, keyBuiltIn, givenUp);
  return o;
}
Offered Offer(const std::string& patchLines, const std::string& hashLines, const std::string& recorded, bool keyBuiltIn,
              const std::vector<std::string>& givenUp = {}) {
  // Entries 0 and 2 are recorded at their listed tag 1.0, so only entry 1 (listed at 1.2, with a
  // 20-byte full package) can be planned.
  return OfferFrom(
      "[Stage0_All]\n0=1.0|http://h/a-1.0.7z|10\n1=1.2|http://h/b-1.2.7z|20\n2=1.0|http://h/c-1.0.7z|30\n"
      "[Patch_All]\n" +
          patchLines + "[Sha256_Patch_All]\n" + hashLines,
      {"1.0", recorded, "1.0"}, keyBuiltIn, givenUp);
}

TEST(PatchOffers, AnEntryAtThePatchsFromTagGetsThePatch) {
  // The only planned entry is 1, and the patch section holds no key 0 before it.
  Offered o = Offer("1=1.1|http://h/b-1.2-from-1.1.7z|5\n", "1=" + kHash + "\n", "1.1", true);
  ASSERT_TRUE(o.Patched());
  const PatchOffer& offer = *o.Patch();
  EXPECT_EQ(offer.fromTag, "1.1");
  EXPECT_EQ(offer.file.url, "http://h/b-1.2-from-1.1.7z");
  EXPECT_EQ(offer.file.fileName, "b-1.2-from-1.1.7z");
  EXPECT_EQ(offer.file.size, 5);
  // The plain line has three parts and no staging size, so stagingBytes stays at -1.
  EXPECT_EQ(offer.stagingBytes, -1) << "the plain form does not say";
  ASSERT_TRUE(offer.file.sha256);
  EXPECT_EQ((*offer.file.sha256)[1], 0x11);
  EXPECT_TRUE(o.refused.empty());
}

TEST(PatchOffers, TheFullPackageWhereThePatchDoesNotFitOrIsNotVouchedFor) {
  const std::string patch = "1=1.1|http://h/p.7z|5\n";
  const std::string hash = "1=" + kHash + "\n";
  struct Case {
    const char* what;
    std::string patchLines;
    std::string hashLines;
    std::string recorded;
    bool key;
    bool refused;
  } cases[] = {
      {"two tags behind", patch, hash, "1.0", true, false},
      {"nothing recorded", patch, hash, "", true, false},
      {"tags compare with case", "1=v1.1|http://h/p.7z|5\n", hash, "V1.1", true, false},
      {"no patch for the entry", "0=1.1|http://h/p.7z|5\n2=1.1|http://h/q.7z|5\n", hash, "1.1", false, false},
      {"from tag empty", "1=|http://h/p.7z|5\n", hash, "", false, false},
      {"from the new tag", "1=1.2|http://h/p.7z|5\n", hash, "1.2", false, false},
      {"two parts", "1=1.1|http://h/p.7z\n", hash, "1.1", false, false},
      {"no size", "1=1.1|http://h/p.7z|\n", hash, "1.1", false, false},
      {"size zero", "1=1.1|http://h/p.7z|0\n", hash, "1.1", false, false},
      {"negative size", "1=1.1|http://h/p.7z|-5\n", hash, "1.1", false, false},
      {"not a web address", "1=1.1|file://h/p.7z|5\n", hash, "1.1", false, false},
      {"as large as the package", "1=1.1|http://h/p.7z|20\n", hash, "1.1", false, false},
      {"key, no hash", patch, "", "1.1", true, true},
      {"key, hash of another entry", patch, "2=" + kHash + "\n", "1.1", true, true},
      {"key, hash cut short", patch, "1=" + kHash.substr(2) + "\n", "1.1", true, true},
  };
  for (const Case& c : cases) {
    Offered o = Offer(c.patchLines, c.hashLines, c.recorded, c.key);
    EXPECT_FALSE(o.Patched()) << c.what;
    EXPECT_EQ(o.refused.size(), c.refused ? 1u : 0u) << c.what;
  }
}

TEST(PatchOffers, APatchTakesItsEntrysPlaceUnlessItFailedBefore) {
  Offered o = Offer("1=1.1|http://h/b-1.2-from-1.1.7z|5\n", "1=" + kHash + "\n", "1.1", true);
  ASSERT_TRUE(o.Patched());
  const PlannedPackage& p = o.plan.packages[0];
  EXPECT_EQ(p.number, 1);
  EXPECT_EQ(p.tag, "1.2");  // the record gets the entry's new tag
  // Fetched points at the patch file while full still holds the entry's package, which is what the
  // plan falls back to.
  EXPECT_EQ(&p.Fetched(), &p.patch->file);
  EXPECT_EQ(p.Fetched().url, "http://h/b-1.2-from-1.1.7z");
  EXPECT_EQ(p.full.url, "http://h/b-1.2.7z");
  EXPECT_EQ(p.DownloadName(), "patch1-1.2~1.1.7z");

  // Once it failed, the entry's full package again.
  Offered again =
      Offer("1=1.1|http://h/b-1.2-from-1.1.7z|5\n", "1=" + kHash + "\n", "1.1", true, {"patch1-1.2~1.1.7z"});
  ASSERT_EQ(again.plan.packages.size(), 1u);
  EXPECT_FALSE(again.plan.packages[0].IsPatch());
  EXPECT_EQ(again.plan.packages[0].Fetched().url, "http://h/b-1.2.7z");
  EXPECT_EQ(again.plan.packages[0].DownloadName(), "entry1-1.2.7z");
}

TEST(PatchOffers, PatchDownloadNamesNeverMeetOtherNames) {
  // Tags that would run together with a plain separator, and an entry's own names.
  EXPECT_NE(PatchDownloadName(0, "3", "1-2"), PatchDownloadName(0, "2-3", "1"));
  EXPECT_EQ(PatchDownloadName(0, "1.0", "1.1"), "patch0-1.1~1.0.7z");
  EXPECT_NE(PatchDownloadName(0, "1.0", "1.1"), EntryDownloadName(0, "1.1~1.0"));
  EXPECT_FALSE(IsLauncherDownloadName(PatchDownloadName(0, "1.0", "1.1")));
}

TEST(PatchOffers, WithoutAKeyAPatchWithoutHashIsFetchedUnchecked) {
  Offered o = Offer("1=1.1|http://h/p.7z|5\n", "", "1.1", false);
  ASSERT_TRUE(o.Patched());
  // Without a key and without a hash, ExactSize gives 0.
  EXPECT_FALSE(o.Patch()->file.sha256);
  EXPECT_EQ(o.Patch()->file.ExactSize(), 0);
  // Its size only hints, and its address's last part need name no file: it is downloaded
  // under the entry's patch name.
  for (const char* line : {"1=1.1|http://h/p.7z|abc\n", "1=1.1|http://h/|5\n", "1=1.1|http://h/a|b.7z|5\n"}) {
    Offered offered = Offer(line, "", "1.1", false);
    ASSERT_TRUE(offered.Patched()) << line;
    EXPECT_EQ(offered.plan.packages[0].DownloadName(), "patch1-1.2~1.1.7z") << line;
  }
}

TEST(PatchOfferEntry, SplitsEntryTagsAddressSizeAndStaging) {
  PatchOfferEntry offer;
  // The address keeps its own '|': the entry and both tags come off the front, and size and
  // staging come off the back.
  ASSERT_TRUE(SplitPatchOfferEntry("12|1.0|1.1|http://h/a|b.7z|300|4096", offer));
  EXPECT_EQ(offer.entry, 12);
  EXPECT_EQ(offer.fromTag, "1.0");
  EXPECT_EQ(offer.toTag, "1.1");
  EXPECT_EQ(offer.url, "http://h/a|b.7z");
  EXPECT_EQ(offer.size, 300);
  EXPECT_EQ(offer.stagingBytes, 4096);
  EXPECT_EQ(FormatPatchOfferEntry(offer), "12|1.0|1.1|http://h/a|b.7z|300|4096");
  // Refused: five parts with no staging size, an entry that is non-numeric, zero-padded or empty,
  // a line with no address part, and a ten-digit entry number.
  for (const char* bad : {"0|1.0|1.1|http://h/a.7z|300", "x|1.0|1.1|http://h/a.7z|3|4", "01|1.0|1.1|http://h/a.7z|3|4",
                          "|1.0|1.1|http://h/a.7z|3|4", "0|1.0|1.1|3|4", "1234567890|a|b|http://h/a.7z|3|4"}) {
    EXPECT_FALSE(SplitPatchOfferEntry(bad, offer)) << bad;
  }
}

// Entry 0 at 1.3 (full package 1000 bytes) with offers in the new form, by entry and tags.
std::string ChainList(const std::string& offers, const std::string& hashes) {
  // Entry 0 also has a plain Patch_All line from 1.2 costing 1 byte, with its hash; the tests show
  // it is ignored while Patches_All names entry 0.
  return "[Stage0_All]\n0=1.3|http://h/full-1.3.7z|1000\n1=2.0|http://h/maps.7z|50\n"
         "[Patch_All]\n0=1.2|http://h/old-form.7z|1\n"
         "[Sha256_Patch_All]\n0=" +
         kHash + "\n[Patches_All]\n" + offers + "[Sha256_Patches_All]\n" + hashes;
}
// Hash lines are keyed by the offer line's key, 0 to count - 1, not by entry number.
std::string Hashes(int count) {
  std::string lines;
  for (int k = 0; k < count; ++k) lines += std::to_string(k) + "=" + kHash + "\n";
  return lines;
}

// A player's recorded tag, the patches it gave up before, and the steps it is to fetch.
struct OfferCase {
  const char* what;
  std::string recorded;
  std::vector<std::string> givenUp;
  std::vector<std::string> steps;
};

TEST(PatchOffers, TheCheapestPatchOrChainFromTheRecordedTag) {
  // Worked costs to 1.3: from 1.1, the chain 100 + 100 = 200 beats the direct 250; from 1.0, the
  // chain 300 + 100 + 100 = 500 beats the direct 700. Offer 5 belongs to entry 1, which the record
  // already holds at 2.0, so it never applies.
  const std::string offers =
      "0=0|1.2|1.3|http://h/12-13.7z|100|5000\n"
      "1=0|1.1|1.2|http://h/11-12.7z|100|4000\n"
      "2=0|1.1|1.3|http://h/11-13.7z|250|5000\n"
      "3=0|1.0|1.1|http://h/10-11.7z|300|3000\n"
      "4=0|1.0|1.3|http://h/10-13.7z|700|5000\n"
      "5=1|0.9|2.0|http://h/maps-patch.7z|5|10\n";
  const OfferCase cases[] = {
      {"one behind: one patch", "1.2", {}, {"1.2>1.3:http://h/12-13.7z"}},
      {"two behind: a chain of 200 bytes beats 250",
       "1.1",
       {},
       {"1.1>1.2:http://h/11-12.7z", "1.2>1.3:http://h/12-13.7z"}},
      {"three behind: one patch to 1.1, then the cheapest from there",
       "1.0",
       {},
       {"1.0>1.1:http://h/10-11.7z", "1.1>1.2:http://h/11-12.7z", "1.2>1.3:http://h/12-13.7z"}},
      {"a tag no offer starts from", "0.5", {}, {"http://h/full-1.3.7z"}},
      {"nothing recorded", "", {}, {"http://h/full-1.3.7z"}},
  };
  for (const OfferCase& c : cases) {
    // Entry 1 is recorded at its listed 2.0, so every planned package belongs to entry 0.
    Offered o = OfferFrom(ChainList(offers, Hashes(6)), {c.recorded, "2.0"}, true, c.givenUp);
    EXPECT_EQ(o.Steps(), c.steps) << c.what;
    EXPECT_TRUE(o.refused.empty()) << c.what;
    for (const PlannedPackage& p : o.plan.packages) {
      EXPECT_EQ(p.number, 0) << c.what;
      EXPECT_EQ(p.full.url, "http://h/full-1.3.7z") << "the way forward stays the full package: " << c.what;
    }
  }
  Offered o = OfferFrom(ChainList(offers, Hashes(6)), {"1.1", "2.0"}, true);
  ASSERT_EQ(o.plan.packages.size(), 2u);
  EXPECT_EQ(o.plan.packages[0].DownloadName(), "patch0-1.2~1.1.7z");
  // Each step carries the staging size from its own offer line, 4000 for the step from 1.1 to 1.2.
  EXPECT_EQ(o.plan.packages[0].patch->stagingBytes, 4000);
  EXPECT_EQ(o.plan.packages[1].DownloadName(), "patch0-1.3~1.2.7z");
}

TEST(PatchOffers, ChainsNeverCostMoreThanTheFullPackageAndFailuresBringIt) {
  // From 1.1 the chain costs 400 + 600 = 1000, the full package's size, while the direct patch
  // costs 999, so the direct patch is taken.
  const std::string offers =
      "0=0|1.2|1.3|http://h/12-13.7z|600|1\n"
      "1=0|1.1|1.2|http://h/11-12.7z|400|1\n"
      "2=0|1.1|1.3|http://h/11-13.7z|999|1\n";
  // Any given-up name among entry 0's patches sends entry 0 back to its full package, even one off
  // the path (1.1 to 1.3 when starting from 1.2); a failure recorded for entry 1 does not.
  const OfferCase cases[] = {
      {"a chain of 1000 bytes is the full package's size: the direct patch", "1.1", {}, {"1.1>1.3:http://h/11-13.7z"}},
      {"one step of the chain failed before", "1.1", {"patch0-1.2~1.1.7z"}, {"http://h/full-1.3.7z"}},
      {"any patch of the entry failed before", "1.2", {"patch0-1.3~1.1.7z"}, {"http://h/full-1.3.7z"}},
      {"another entry's patch failed before", "1.2", {"patch1-1.3~1.2.7z"}, {"1.2>1.3:http://h/12-13.7z"}},
  };
  for (const OfferCase& c : cases) {
    EXPECT_EQ(OfferFrom(ChainList(offers, Hashes(3)), {c.recorded, "2.0"}, true, c.givenUp).Steps(), c.steps) << c.what;
  }
}

TEST(PatchOffers, TheNewFormTakesAnEntryWhole) {
  // Entry 0's plain line (from 1.2, 1 byte) does not count once the new form names entry 0;
  // entry 1, which the new form leaves out, still takes its plain line.
  const std::string list =
      "[Stage0_All]\n0=1.3|http://h/full-1.3.7z|1000\n1=2.0|http://h/maps.7z|50\n"
      "[Patch_All]\n0=1.2|http://h/old-form.7z|1\n1=1.9|http://h/maps-from-1.9.7z|5\n"
      "[Patches_All]\n0=0|1.2|1.3|http://h/12-13.7z|100|1\n";
  // No key is built in here, and the list has no Sha256 sections, yet both patches are taken.
  Offered o = OfferFrom(list, {"1.2", "1.9"}, false);
  EXPECT_EQ(o.Steps(), (std::vector<std::string>{"1.2>1.3:http://h/12-13.7z", "1.9>2.0:http://h/maps-from-1.9.7z"}));
}

TEST(PatchOffers, UnusableOffersAreLeftOutOneByOne) {
  // The cheap direct offer is unusable in each case; the chain through 1.2 stays.
  struct Case {
    const char* what;
    std::string offer;
    std::string hash;
    bool refused;
  } cases[] = {
      {"from and to alike", "2=0|1.1|1.1|http://h/x.7z|1|1\n", kHash, false},
      {"to tag empty", "2=0|1.1||http://h/x.7z|1|1\n", kHash, false},
      {"no file name", "2=0|1.1|1.3|http://h/|1|1\n", kHash, false},
      {"size zero", "2=0|1.1|1.3|http://h/x.7z|0|1\n", kHash, false},
      {"a part missing", "2=0|1.1|1.3|http://h/x.7z|1\n", kHash, false},
      {"no hash under a key", "2=0|1.1|1.3|http://h/x.7z|1|1\n", "", true},
  };
  for (const Case& c : cases) {
    // Offers 0 and 1 form the 200-byte chain from 1.1; offer 2 would go straight to 1.3 for 1 byte
    // if it were usable.
    std::string offers = "0=0|1.2|1.3|http://h/12-13.7z|100|1\n1=0|1.1|1.2|http://h/11-12.7z|100|1\n" + c.offer;
    std::string hashes = Hashes(2) + (c.hash.empty() ? "" : "2=" + c.hash + "\n");
    Offered o = OfferFrom(ChainList(offers, hashes), {"1.1", "2.0"}, true);
    EXPECT_EQ(o.Steps(), (std::vector<std::string>{"1.1>1.2:http://h/11-12.7z", "1.2>1.3:http://h/12-13.7z"}))
        << c.what;
    EXPECT_EQ(o.refused, c.refused ? std::vector<std::string>{"http://h/x.7z"} : std::vector<std::string>{}) << c.what;
  }
}

// The room a batch needs: downloads, full packages unpacked, and the largest staging once.
TEST(DiskSpaceCheck, PatchesNeedTheirDownloadsAndTheLargestStagingOnce) {
  const std::string offers =
      "0=0|1.2|1.3|http://h/12-13.7z|100|5000\n"
      "1=0|1.1|1.2|http://h/11-12.7z|100|7000\n";
  // Record 1.1 for entry 0 gives a two-step chain; record 1.0 for entry 1 (listed at 2.0) plans
  // its 50-byte full package.
  Offered chain = OfferFrom(ChainList(offers, Hashes(2)), {"1.1", "1.0"}, true);
  ASSERT_EQ(chain.plan.packages.size(), 3u);  // two steps for entry 0, entry 1's full package
  // One drive: the downloads, then the largest of the unpackings and stagings, as they take turns.
  EXPECT_EQ(PlanSpaceNeeded(chain.plan, {}, true).Together(), 100u + 100u + 50u + 7000u);
  // The second argument gives the bytes already downloaded per download name: all 100 of the first
  // patch and 20 of entry 1's 50, leaving 100 + 30 to fetch.
  EXPECT_EQ(PlanSpaceNeeded(chain.plan, {{"patch0-1.2~1.1.7z", 100}, {"entry1-2.0.7z", 20}}, true).Together(),
            100u + 30u + 7000u);
  // Two drives: the game directory's holds every unpacking and the largest staging.
  SpaceNeeded apart = PlanSpaceNeeded(chain.plan, {}, false);
  EXPECT_EQ(apart.downloads, 100u + 100u + 50u);
  // On the game directory's drive the unpackings add up (50), and only the largest staging (7000)
  // is added.
  EXPECT_EQ(apart.unpacking, 50u + 7000u);

  // A patch the list gives no staging for counts its entry's full package.
  Offered plain = OfferFrom(ChainList("", ""), {"1.2", "2.0"}, false);
  ASSERT_EQ(plain.Steps(), std::vector<std::string>{"1.2>1.3:http://h/old-form.7z"});
  // The plain form gives no staging, so the 1000-byte full package stands in for it beside the
  // 1-byte download.
  EXPECT_EQ(PlanSpaceNeeded(plain.plan, {}, true).Together(), 1u + 1000u);
}

TEST(DiskSpaceCheck, ADriveShortOfAPatchsStagingTakesTheFullPackage) {
  const std::string offers = "0=0|1.2|1.3|http://h/12-13.7z|100|5000\n";
  // The patch needs its 100-byte download plus 5000 bytes of staging, so 5100 free is just enough
  // and 5099 is one byte short.
  struct Case {
    const char* what;
    std::uint64_t free;
    bool patched;
  } cases[] = {
      {"room for the staging", 5100, true},
      {"room for the full package, not for the staging", 5099, false},
      {"room for neither: the one needing less", 100, false},
  };
  for (const Case& c : cases) {
    Offered o = OfferFrom(ChainList(offers, Hashes(1)), {"1.2", "2.0"}, true);
    // FitPlanToRoom returns true here exactly when it swapped the patch for the full package;
    // either way the entry keeps tag 1.3.
    EXPECT_EQ(FitPlanToRoom(o.plan, {}, c.free, true), !c.patched) << c.what;
    ASSERT_EQ(o.plan.packages.size(), 1u) << c.what;
    EXPECT_EQ(o.plan.packages[0].IsPatch(), c.patched) << c.what;
    EXPECT_EQ(o.plan.packages[0].tag, "1.3") << c.what;
  }
  // The steps of a chain give way together, and the entry is recorded at its own tag.
  Offered chain =
      OfferFrom(ChainList("0=0|1.2|1.3|http://h/12-13.7z|100|5000\n1=0|1.1|1.2|http://h/11-12.7z|100|9\n", Hashes(2)),
                {"1.1", "2.0"}, true);
  ASSERT_EQ(chain.plan.packages.size(), 2u);
  // The chain needs 100 + 100 bytes of downloads plus the larger staging, 5000, which 2000 cannot
  // hold, so one full package replaces both steps.
  EXPECT_TRUE(FitPlanToRoom(chain.plan, {}, 2000, true));
  EXPECT_EQ(chain.Steps(), std::vector<std::string>{"http://h/full-1.3.7z"});
  EXPECT_EQ(chain.plan.packages[0].tag, "1.3");
  EXPECT_EQ(chain.plan.packages[0].DownloadName(), "entry0-1.3.7z");
}

}  // namespace
