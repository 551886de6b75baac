#include <gtest/gtest.h>

#include <string>

#include "launcher/update/transfer/DownloadInfo.h"

namespace {

DownloadInfo Part() {
  DownloadInfo info;
  info.url = "http://h/p/1.0.2/patch.7z";
  info.length = 3000000000LL;
  info.validator = "\"abc-1\"";
  return info;
}

DownloadInfo Whole() {
  DownloadInfo info = Part();
  info.whole = true;
  for (int i = 0; i < 32; ++i) info.sha256[i] = static_cast<std::uint8_t>(i * 7);
  return info;
}

TEST(DownloadInfo, RoundTripsPartsAndWholeFiles) {
  for (const DownloadInfo& info : {Part(), Whole()}) {
    DownloadInfo back;
    ASSERT_TRUE(ParseDownloadInfo(FormatDownloadInfo(info), back));
    EXPECT_EQ(back.url, info.url);
    EXPECT_EQ(back.length, info.length);
    EXPECT_EQ(back.validator, info.validator);
    EXPECT_EQ(back.whole, info.whole);
    EXPECT_EQ(back.sha256, info.sha256);
  }
  EXPECT_EQ(FormatDownloadInfo(Part()),
            "url=http://h/p/1.0.2/patch.7z\r\nlength=3000000000\r\nvalidator=\"abc-1\"\r\n");
}

TEST(DownloadInfo, AnythingElseIsWorthNothing) {
  const std::string whole = FormatDownloadInfo(Whole());
  const char* texts[] = {
      "",
      "url=http://h/a\r\nlength=10\r\n",                           // a part nothing can resume
      "url=http://h/a\r\nlength=0\r\nvalidator=x\r\n",             // no length
      "url=http://h/a\r\nlength=-5\r\nvalidator=x\r\n",            //
      "url=http://h/a\r\nlength=12a\r\nvalidator=x\r\n",           //
      "length=10\r\nvalidator=x\r\n",                              // no address
      "url=http://h/a\r\nlength=10\r\nvalidator=x",                // cut short
      "url=http://h/a\r\nlength=10\r\nvalidator=x\r\nsize=3\r\n",  // an unknown line
      "url=http://h/a\r\nlength=10\r\nsha256=00\r\n",              // a digest cut short
  };
  for (const char* text : texts) {
    DownloadInfo info;
    EXPECT_FALSE(ParseDownloadInfo(text, info)) << text;
  }
  DownloadInfo info;
  std::string torn = whole.substr(0, whole.size() - 10);
  EXPECT_FALSE(ParseDownloadInfo(torn, info));
  std::string wrongDigit = whole;
  wrongDigit[wrongDigit.find("sha256=") + 7] = 'g';
  EXPECT_FALSE(ParseDownloadInfo(wrongDigit, info));
}

// A kept download is known by its target (whose sidecar it is), its size and the expected
// digest; the address it began from does not count, so another address of the same file goes
// on with it.
TEST(DownloadInfo, FitsTheSizeAndDigestItWasMadeFor) {
  DownloadInfo whole = Whole();
  Sha256Digest other{};
  struct Case {
    const char* name;
    std::int64_t declared;
    const Sha256Digest* digest;
    bool fits;
  } cases[] = {
      {"same", whole.length, &whole.sha256, true},
      {"no size or digest given", 0, nullptr, true},
      {"another size", whole.length - 1, nullptr, false},
      {"another digest", whole.length, &other, false},
  };
  for (const Case& c : cases) EXPECT_EQ(DownloadInfoFits(whole, c.declared, c.digest), c.fits) << c.name;
  // A part has no digest yet: only its length ties it to the download.
  EXPECT_TRUE(DownloadInfoFits(Part(), whole.length, &other));
  EXPECT_FALSE(DownloadInfoFits(Part(), whole.length + 1, nullptr));
}

// What an attempt makes of what lies on disk: a whole file only against the list's digest,
// since a sidecar and a part are files anyone who can write the game folder can put there.
TEST(KeptDownload, WholeOnlyAgainstTheListsDigest) {
  const DownloadInfo part = Part(), whole = Whole();
  DownloadInfo unvalidated = Whole();
  unvalidated.validator.clear();
  const std::int64_t n = part.length;
  const Sha256Digest& listed = whole.sha256;
  struct Case {
    const char* name;
    const DownloadInfo* info;
    std::int64_t target, partLength;
    const Sha256Digest* expected;
    std::int64_t bytes;
    bool whole, dropLastByte, fromTarget = false;
  } cases[] = {
      {"nothing kept", nullptr, -1, -1, &listed, 0, false, false},
      {"no sidecar that fits", nullptr, n, n, nullptr, 0, false, false},
      {"a part to resume", &part, -1, 1000, &listed, 1000, false, false},
      {"a part to resume, no digest given", &part, -1, 1000, nullptr, 1000, false, false},
      {"a part longer than its file", &part, -1, n + 1, &listed, 0, false, false},
      {"an empty part", &part, -1, 0, &listed, 0, false, false},
      {"a whole part, its digest to check", &part, -1, n, &listed, n, true, false},
      {"a whole part without a digest: the server's validator decides", &part, -1, n, nullptr, n - 1, false, true},
      {"a whole file kept", &whole, n, -1, &listed, n, true, false},
      {"a whole file kept as its part", &whole, -1, n, &listed, n, true, false},
      {"a whole file of another length", &whole, n - 1, -1, &listed, 0, false, false},
      {"a whole file without a digest: the server's validator decides", &whole, n, -1, nullptr, n - 1, false, true,
       true},
      {"a whole file without a digest kept as its part", &whole, -1, n, nullptr, n - 1, false, true},
      {"a whole file without a digest or a validator to ask with", &unvalidated, n, -1, nullptr, 0, false, false},
  };
  for (const Case& c : cases) {
    KeptDownload kept = JudgeKeptDownload(c.info, c.target, c.partLength, c.expected);
    EXPECT_EQ(kept.bytes, c.bytes) << c.name;
    EXPECT_EQ(kept.whole, c.whole) << c.name;
    EXPECT_EQ(kept.dropLastByte, c.dropLastByte) << c.name;
    EXPECT_EQ(kept.fromTarget, c.fromTarget) << c.name;
  }
}

}  // namespace
