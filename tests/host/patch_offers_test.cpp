#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TagTable.h"
#include "launcher/update/list/ClientUpdatePlan.h"
#include "launcher/update/list/DownloadNames.h"
#include "launcher/update/list/PatchOffers.h"
#include "launcher/update/list/UpdateListText.h"

namespace {

const std::string kHash = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Entry 1 of three moves from 1.1 to 1.2; the record holds `recorded` for it. The patches that
// failed are `givenUp`.
struct Offered {
  ClientUpdatePlan plan;
  std::vector<std::string> refused;
  // The one planned package's patch; null when it has none.
  const PatchOffer* Patch() const { return Patched() ? &*plan.packages[0].patch : nullptr; }
  bool Patched() const { return plan.packages.size() == 1 && plan.packages[0].IsPatch(); }
};
Offered Offer(const std::string& patchLines, const std::string& hashLines, const std::string& recorded, bool keyBuiltIn,
              const std::vector<std::string>& givenUp = {}) {
  std::string text =
      "[Stage0_All]\n0=1.0|http://h/a-1.0.7z|10\n1=1.2|http://h/b-1.2.7z|20\n2=1.0|http://h/c-1.0.7z|30\n"
      "[Patch_All]\n" +
      patchLines + "[Sha256_Patch_All]\n" + hashLines;
  UpdateListText list(text);
  TagTable record({"1.0", recorded, "1.0"});
  Offered o;
  o.plan = PlanClientUpdate({}, list.NumberedValues("Stage0_All"), record);
  o.refused = OfferPatches(o.plan, list, "All", record, keyBuiltIn, givenUp);
  return o;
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

}  // namespace
