/*
 * Tests the text format of a patch manifest. ParsePatchManifest must accept one known-good text,
 * and FormatPatchManifest must give back exactly the same bytes. Every small edit of that text
 * must be refused with a non-empty reason. Each refusal case is built by Replaced from the valid
 * text, so it differs from the accepted text only by the edit its name describes. Further tests
 * bound the input size, check that errors name the 1-based line at fault, and check the
 * Windows-style relative path each file gets.
 */
#include <gtest/gtest.h>

#include <string>

#include "launcher/update/patch/PatchManifest.h"

namespace {

// Both digests are 64 lower-case hex characters, the only form the parser takes; an upper-case or
// 62-character digest is refused below.
const std::string kNewHash(64, 'a');
const std::string kOldHash(64, 'b');

// Two files: one carried whole, one patched in two segments.
std::string ValidText() {
  // The numbers agree with each other: the segment sizes 33554432 + 16777216 make the new size
  // 50331648, the frames 1000 + 2000 make the patch item's 3000 bytes, and the second window
  // 30000000 + 10000000 ends exactly at the old size 40000000. Most refusal cases break just one
  // of these sums.
  return "ltpatch 1\n"
         "whole 5 " +
         kNewHash +
         " Data/new file.txt\n"
         "patch 50331648 " +
         kNewHash + " 40000000 " + kOldHash +
         " 2 Data/pack.dat\n"
         "segment 33554432 0 40000000 1000\n"
         "segment 16777216 30000000 10000000 2000\n"
         "end\n";
}

bool Parses(const std::string& text, std::string* error = nullptr) {
  PatchManifest manifest;
  std::string why;
  bool ok = ParsePatchManifest(text.data(), text.size(), manifest, why);
  if (error != nullptr) *error = why;
  return ok;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  // A fragment that is not found fails the test by name and leaves the text unchanged, so a
  // mistyped case cannot pose as an edit; only the first occurrence is replaced.
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(PatchManifest, ReadsWhatItWrites) {
  PatchManifest manifest;
  std::string error;
  const std::string text = ValidText();
  ASSERT_TRUE(ParsePatchManifest(text.data(), text.size(), manifest, error)) << error;
  ASSERT_EQ(manifest.files.size(), 2u);

  const PatchFile& whole = manifest.files[0];
  EXPECT_EQ(whole.method, PatchMethod::Whole);
  EXPECT_EQ(whole.path, "Data/new file.txt");
  EXPECT_EQ(whole.ItemName(), "Data/new file.txt");
  EXPECT_EQ(whole.ItemSize(), 5u);
  EXPECT_EQ(Sha256Hex(whole.newSha256), kNewHash);

  const PatchFile& patch = manifest.files[1];
  EXPECT_EQ(patch.method, PatchMethod::Patch);
  EXPECT_EQ(patch.ItemName(), "Data/pack.dat.ltpatch");
  EXPECT_EQ(patch.ItemSize(), 3000u);
  EXPECT_EQ(patch.oldSize, 40000000u);
  EXPECT_EQ(Sha256Hex(patch.oldSha256), kOldHash);
  ASSERT_EQ(patch.segments.size(), 2u);
  // The second segment's offset and frameOffset are not written in the text: they are the first
  // segment's size 33554432 and frame size 1000, summed up to it.
  EXPECT_EQ(patch.segments[1].offset, 33554432u);
  EXPECT_EQ(patch.segments[1].frameOffset, 1000u);
  EXPECT_EQ(patch.segments[1].windowOffset, 30000000u);

  // Formatting must reproduce the input byte for byte, so any change to field order or spacing in
  // either function shows up here.
  EXPECT_EQ(FormatPatchManifest(manifest), text);
}

TEST(PatchManifest, RefusesAnythingElse) {
  const std::string valid = ValidText();
  const std::string segment2 = "segment 16777216 30000000 10000000 2000\n";
  // "segment over the limit" keeps the sum at 50331648 (33554433 + 16777215), so only a
  // per-segment cap can refuse it. "a file twice" shows paths are compared without letter case. A
  // whole file may not take the item name the patched file already uses, and a segment line may
  // not stand where a file line is due.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"another version", Replaced(valid, "ltpatch 1", "ltpatch 2")},
      {"CR LF line ends", Replaced(valid, "end\n", "end\r\n")},
      {"no end", Replaced(valid, "end\n", "")},
      {"last line cut", valid.substr(0, valid.size() - 1)},
      {"text after the end", valid + "whole 1 " + kNewHash + " x\n"},
      {"unknown method", Replaced(valid, "whole 5", "copy 5")},
      {"leading zero", Replaced(valid, "whole 5", "whole 05")},
      {"sign", Replaced(valid, "whole 5", "whole +5")},
      {"two spaces", Replaced(valid, "whole 5 ", "whole 5  ")},
      {"upper-case digest", Replaced(valid, kOldHash, std::string(64, 'B'))},
      {"short digest", Replaced(valid, kOldHash, std::string(62, 'b'))},
      {"size beyond any file", Replaced(valid, "whole 5", "whole 9999999999999999")},
      {"no path", Replaced(valid, " Data/new file.txt", "")},
      {"path with a control character", Replaced(valid, "new file", "new\tfile")},
      {"path ending in a blank", Replaced(valid, "file.txt", "file.txt ")},
      {"path not UTF-8", Replaced(valid, "new file",
                                  "new\xC0\xAF"
                                  "file")},
      {"path with a surrogate", Replaced(valid, "new file",
                                         "new\xED\xA0\x80"
                                         "file")},
      {"the manifest's own name", Replaced(valid, "Data/new file.txt", kPatchManifestName)},
      {"a file twice, letter case aside", Replaced(valid, "Data/new file.txt", "DATA/PACK.DAT")},
      {"a whole file named like a patch item", Replaced(valid, "Data/new file.txt", "Data/pack.dat.ltpatch")},
      {"no segments", Replaced(valid, " 2 Data/pack.dat", " 0 Data/pack.dat")},
      {"a segment missing", Replaced(valid, " 2 Data/pack.dat", " 3 Data/pack.dat")},
      {"segments short of the file", Replaced(valid, "50331648", "50331649")},
      {"segments past the file", Replaced(valid, "50331648", "50331647")},
      {"segment over the limit",
       Replaced(Replaced(valid, "segment 33554432", "segment 33554433"), "segment 16777216", "segment 16777215")},
      {"window over the limit",
       Replaced(valid, "33554432 0 40000000", "33554432 0 " + std::to_string(kPatchMaxWindowBytes + 1))},
      {"window past the old file", Replaced(valid, segment2, "segment 16777216 30000001 10000000 2000\n")},
      {"empty window", Replaced(valid, segment2, "segment 16777216 0 0 2000\n")},
      {"empty frame", Replaced(valid, segment2, "segment 16777216 30000000 10000000 0\n")},
      {"frame larger than any encoder makes",
       Replaced(valid, segment2,
                "segment 16777216 30000000 10000000 " + std::to_string(PatchFrameBound(16777216) + 1) + "\n")},
      {"a segment line in place of a file", Replaced(valid, "whole 5 " + kNewHash + " Data/new file.txt\n", segment2)},
      {"nothing to patch from", Replaced(valid, " 40000000 " + kOldHash, " 0 " + kOldHash)},
      // Paths the item-path rules refuse: whatever reads the manifest (the launcher, the
      // publishing tool) would otherwise write outside the game folder or over the launcher.
      {"an absolute path", Replaced(valid, "Data/new file.txt", "/home/op/.ssh/authorized_keys")},
      {"a share", Replaced(valid, "Data/new file.txt", "//server/share/x")},
      {"a drive", Replaced(valid, "Data/new file.txt", "C:/Windows/win.ini")},
      {"a path up and out", Replaced(valid, "Data/new file.txt", "../../home/op/.ssh/authorized_keys")},
      {"up and out through backslashes", Replaced(valid, "Data/new file.txt", "Data\\..\\..\\x")},
      {"a device", Replaced(valid, "Data/new file.txt", "Data/con.txt")},
      {"the launcher's program", Replaced(valid, "Data/new file.txt", "LoginTarn.exe")},
      {"the update record", Replaced(valid, "Data/pack.dat", "ExpData/Updata.ini")},
      {"the program's short name", Replaced(valid, "Data/new file.txt", "LOGINT~1.EXE")},
      {"the download folder", Replaced(valid, "Data/new file.txt", "~ltdownload/entry0-1.0.1.7z")},
  };
  for (const Case& c : cases) {
    std::string error;
    // Each case must fail and also leave a reason in error, so a refusal with an empty message
    // counts as a failure.
    EXPECT_FALSE(Parses(c.text, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // The unedited text must still parse, so each refusal above comes from its own edit and not from
  // the base text.
  EXPECT_TRUE(Parses(valid));
}

TEST(PatchManifest, BoundedInSize) {
  std::string text = "ltpatch 1\n";
  // The text is one byte over kPatchManifestMaxBytes, padded with newlines after a valid header,
  // so only the size can be at fault; the message must mention the limit.
  text.resize(kPatchManifestMaxBytes + 1, '\n');
  std::string error;
  EXPECT_FALSE(Parses(text, &error));
  EXPECT_NE(error.find("limit"), std::string::npos);
  EXPECT_FALSE(Parses(""));
}

TEST(PatchManifest, SaysWhichLine) {
  std::string error;
  EXPECT_FALSE(Parses(Replaced(ValidText(), "segment 16777216", "segment x"), &error));
  EXPECT_EQ(error.rfind("line 5:", 0), 0u) << error;
  EXPECT_FALSE(Parses(Replaced(ValidText(), "Data/new file.txt", "/etc/../x"), &error));
  EXPECT_EQ(error, "line 2: \"/etc/../x\" is no plain path below the game folder");
  // The lower-case spelling still matches the launcher's own record, so that check ignores letter
  // case.
  EXPECT_FALSE(Parses(Replaced(ValidText(), "Data/pack.dat", "expdata/Updata.ini"), &error));
  EXPECT_EQ(error.rfind("line 3: \"expdata/Updata.ini\" is the launcher's own", 0), 0u) << error;
}

TEST(PatchManifest, GivesEachPathBelowTheGameFolder) {
  PatchManifest manifest;
  std::string error;
  // A trailing dot is accepted and dropped from relative, and forward slashes become backslashes,
  // while a trailing blank was refused above.
  const std::string text = Replaced(ValidText(), "Data/new file.txt", "Data/new file.txt.");
  ASSERT_TRUE(ParsePatchManifest(text.data(), text.size(), manifest, error)) << error;
  EXPECT_TRUE(manifest.files[0].relative == L"Data\\new file.txt");  // as Windows names it
  EXPECT_TRUE(manifest.files[1].relative == L"Data\\pack.dat");
  const std::string absolute = Replaced(ValidText(), "Data/new file.txt", "/Data/new file.txt");
  // A leading slash is refused even though the rest of the path parses.
  EXPECT_FALSE(ParsePatchManifest(absolute.data(), absolute.size(), manifest, error));
}

}  // namespace
