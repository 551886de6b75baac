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

}  // namespace
