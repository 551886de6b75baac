/*
 * Tests how the launcher finds where update lists and packages can be fetched. The configured list
 * addresses are split, and each yields a download server. Mirrors come from the list's [Mirrors]
 * section. SourcesOf combines these into one origin plus a bounded list of copies, and
 * PackageAddresses gives each package URL its own address first, followed by its copies.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/update/list/PackageSources.h"
#include "launcher/update/list/UpdateListText.h"

namespace {

using Addresses = std::vector<std::string>;

TEST(ListAddresses, SplitAtSemicolonsOperatorsFirst) {
  EXPECT_EQ(SplitListAddresses("http://a/l.txt"), Addresses{"http://a/l.txt"});
  // Blanks around each address are trimmed and empty entries dropped. Order is kept, so the first
  // configured address stays first.
  EXPECT_EQ(SplitListAddresses(" http://a/l.txt ;http://b/l.txt;; ;\thttp://c/l.txt;"),
            (Addresses{"http://a/l.txt", "http://b/l.txt", "http://c/l.txt"}));
  EXPECT_TRUE(SplitListAddresses("").empty());
  EXPECT_TRUE(SplitListAddresses(" ; ").empty());
}

TEST(ListAddresses, DownloadServerIsWhatPrecedesTheListsPath) {
  struct Case {
    const char* list;
    const char* server;
  } cases[] = {
      {"http://dl.example.net/UpdataAll/Updata_Brannock/list.txt", "http://dl.example.net"},
      {"https://cdn.example.net:8443/zorvath/UpdataAll/Updata_Brannock/list.txt",
       "https://cdn.example.net:8443/zorvath"},
      {"http://127.0.0.1:18603/missing/1/list.txt", "http://127.0.0.1:18603"},
      {"http://h", "http://h"},
      {"no address", "no address"},
  };
  // In every row the server is the address without its last three path parts, never cut below
  // scheme and host. A text that is no address comes back as given.
  for (const Case& c : cases) EXPECT_EQ(DownloadServerOf(c.list), c.server) << c.list;
}

TEST(Mirrors, ReadInOrderAsANumberedSectionWithoutBadOrRepeatedOnes) {
  UpdateListText list(
      "[Mirrors]\r\n0=http://m1.example.net/\r\n1=https://M2.example.net:444/copy\r\n2=ftp://m3.example.net\r\n"
      "3=http://\r\n4=HTTP://m1.EXAMPLE.net\r\n5=http://m 4.example.net\r\n6=http://m5.example.net\r\n"
      "8=http://after-a-gap.example.net\r\n");
  // Entries are read from 0 upward and stop at the first missing number, so 8 after the gap is
  // never read. Skipped are a non-http scheme, an empty host, a host with a blank, and a repeat of
  // m1 differing only in the case of scheme and host. A trailing slash is dropped.
  EXPECT_EQ(ReadMirrors(list),
            (Addresses{"http://m1.example.net", "https://M2.example.net:444/copy", "http://m5.example.net"}));
  EXPECT_TRUE(ReadMirrors(UpdateListText("[Stage0_All]\r\n0=1|http://h/a.7z|1\r\n")).empty());
  // Numbering must start at 0; a section beginning at 1 yields no mirrors.
  EXPECT_TRUE(ReadMirrors(UpdateListText("[Mirrors]\r\n1=http://m1\r\n")).empty());
}

TEST(Mirrors, APackageOfTheOriginIsAlsoAtEveryCopy) {
  PackageSources sources = SourcesOf({"http://dl.example.net/UpdataAll/Updata_Brannock/list.txt",
                                      "http://dl2.example.net/UpdataAll/Updata_Brannock/list.txt"},
                                     {"http://m1.example.net", "https://m2.example.net/copy", "http://DL.example.net"});
  EXPECT_EQ(sources.origin, "http://dl.example.net");
  // The mirror that is the origin again counts once; the other download server comes last.
  EXPECT_EQ(sources.copies,
            (Addresses{"http://m1.example.net", "https://m2.example.net/copy", "http://dl2.example.net"}));

  struct Case {
    const char* url;
    Addresses addresses;
  } cases[] = {
      {"http://dl.example.net/UpdataAll/Updata_Brannock/client-1.0.1.7z",
       {"http://dl.example.net/UpdataAll/Updata_Brannock/client-1.0.1.7z",
        "http://m1.example.net/UpdataAll/Updata_Brannock/client-1.0.1.7z",
        "https://m2.example.net/copy/UpdataAll/Updata_Brannock/client-1.0.1.7z",
        "http://dl2.example.net/UpdataAll/Updata_Brannock/client-1.0.1.7z"}},
      // Scheme and host in another case are the same server; the rest is kept as written.
      {"HTTP://Dl.Example.Net/a|b.7z",
       {"HTTP://Dl.Example.Net/a|b.7z", "http://m1.example.net/a|b.7z", "https://m2.example.net/copy/a|b.7z",
        "http://dl2.example.net/a|b.7z"}},
      // Another server, or one whose name only begins like the origin's, has no copies.
      {"http://cdn.example.net/a.7z", {"http://cdn.example.net/a.7z"}},
      {"http://dl.example.net.evil.example/a.7z", {"http://dl.example.net.evil.example/a.7z"}},
      {"http://dl.example.net:8080/a.7z", {"http://dl.example.net:8080/a.7z"}},
      {"http://dl.example.net", {"http://dl.example.net"}},
  };
  // When a URL lies under the origin, the part after the origin is appended to each copy, and the
  // URL itself stays first.
  for (const Case& c : cases) EXPECT_EQ(PackageAddresses(c.url, sources), c.addresses) << c.url;
}

TEST(Mirrors, AnOriginWithAPathMatchesOnlyBelowIt) {
  // The origin here carries the path /zorvath. The path is compared with case and must end at a
  // path boundary, so /Zorvath and /zorvathx get no copies.
  PackageSources sources = SourcesOf({"http://h/zorvath/UpdataAll/Updata_Brannock/list.txt"}, {"http://m"});
  EXPECT_EQ(PackageAddresses("http://h/zorvath/p/a.7z", sources),
            (Addresses{"http://h/zorvath/p/a.7z", "http://m/p/a.7z"}));
  EXPECT_EQ(PackageAddresses("http://h/Zorvath/p/a.7z", sources), Addresses{"http://h/Zorvath/p/a.7z"});
  EXPECT_EQ(PackageAddresses("http://h/zorvathx/a.7z", sources), Addresses{"http://h/zorvathx/a.7z"});
}

TEST(Mirrors, CopiesAreBounded) {
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("http://m" + std::to_string(i));
  PackageSources sources = SourcesOf({"http://dl/UpdataAll/Updata_Brannock/list.txt"}, many);
  // Of 40 mirrors only kMaxPackageCopies are kept, and a package gets that many copies plus its
  // own address. With no list address there is no origin, so no copies either.
  EXPECT_EQ(sources.copies.size(), kMaxPackageCopies);
  EXPECT_EQ(PackageAddresses("http://dl/a.7z", sources).size(), kMaxPackageCopies + 1);
  EXPECT_TRUE(SourcesOf({}, many).copies.empty());
}

}  // namespace
