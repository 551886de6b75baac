/*
 * Fills a fixed-size launch block from a set of text fields and checks the bytes that land at each
 * field's offset. Texts are stored as a length byte followed by the characters, cut to the field's
 * capacity. Numbers are parsed and stored little-endian. The tests check that bytes the encoder
 * does not fill come out zero even when the block held other data. Writing the stage name is a
 * separate call that goes into a block already encoded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/system/ClientLaunchLayout.h"

namespace {

using Block = std::vector<unsigned char>;

Block Encode(const ClientLaunchFields& f) {
  // Pre-filling with 0xCC means any byte the encoder leaves unwritten shows up as nonzero, which
  // is what the AllZero checks rely on.
  Block block(kClientLaunchBlockSize, 0xCC);
  EncodeClientLaunchBlock(f, block.data());
  return block;
}

std::string Text(const Block& b, BlockField field) {
  // Reads the field back from its offset through its length byte, limited to the field's capacity.
  return ReadLengthPrefixed(b.data() + field.offset, static_cast<int>(field.capacity));
}

// Checks the half-open range [from, to), so the byte at to itself is not checked.
bool AllZero(const Block& b, unsigned from, unsigned to) {
  for (unsigned i = from; i < to; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

// Every text here fits its field, so nothing is cut and the lengths can be checked exactly.
ClientLaunchFields Typical() {
  ClientLaunchFields f;
  f.Argument1 = "player01";
  f.HostAddress = "10.1.2.3";
  f.Argument3 = "8000";
  f.Argument4 = "42";
  f.Argument5 = "short";
  f.Argument6 = "token-6";
  f.ServerId = "s12";
  f.ExecutablePath = "C:\\Zorvath\\LoginTarn.exe";
  f.Version = "2.6";
  f.WindowHandle = 0x00030A2Cu;
  f.PayUrl1 = "http://pay.example/1";
  f.HomeUrl = "http://home.example/";
  f.AntiAddictionUrl = "http://aa.example/";
  f.ServiceUrl = "http://service.example/";
  return f;
}

TEST(CopyLengthPrefixed, LengthByteThenCharactersCutToCapacity) {
  struct Case {
    const char* text;
    int capacity;
    std::vector<unsigned char> expected;  // the first capacity + 1 bytes of the field
  } cases[] = {
      {"abc", 5, {3, 'a', 'b', 'c', 0xEE, 0xEE}},
      {"abcd", 5, {4, 'a', 'b', 'c', 'd', 0xEE}},
      {"abcdef", 5, {4, 'a', 'b', 'c', 'd', 0xEE}},  // no terminator, nothing past the field
      {"", 5, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"abc", 1, {0xEE, 0xEE}},
      {"abc", 0, {0xEE}},
      {"abc", -3, {0xEE}},
  };
  for (const Case& c : cases) {
    // The field is one byte longer than the capacity, so a write past the field would show up in
    // the last byte.
    std::vector<unsigned char> field(c.expected.size(), 0xEE);
    CopyLengthPrefixed(c.text, field.data(), c.capacity);
    EXPECT_EQ(field, c.expected) << c.text << " capacity " << c.capacity;
  }
  // A null text leaves the field untouched, and a null field writes nothing; neither call may
  // crash.
  unsigned char untouched[3] = {0xEE, 0xEE, 0xEE};
  CopyLengthPrefixed(nullptr, untouched, 3);
  EXPECT_EQ(untouched[0], 0xEE);
  CopyLengthPrefixed("abc", nullptr, 3);  // no field: nothing to write, no crash
}

// With capacity 400 the length byte still caps at 255, so the characters fill offsets 1 to 255 and
// offset 256 keeps its zero.
TEST(CopyLengthPrefixed, LengthNeverExceedsOneByte) {
  std::string longText(400, 'x');
  std::vector<unsigned char> field(400, 0);
  CopyLengthPrefixed(longText.c_str(), field.data(), 400);
  EXPECT_EQ(field[0], 255);
  EXPECT_EQ(field[255], 'x');
  EXPECT_EQ(field[256], 0);
}

TEST(EncodeClientLaunchBlock, EveryFieldAtItsOffset) {
  Block b = Encode(Typical());
  EXPECT_EQ(Text(b, kServerIdField), "s12");
  // ServerId starts the block: its length byte 3 is at offset 0, and "s12" fills offsets 1 to 3.
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(Text(b, kHostAddressField), "10.1.2.3");
  EXPECT_EQ(b[47], 0);
  // Argument3 "8000" is parsed and stored as a 16-bit little-endian value, low byte at 48.
  EXPECT_EQ(b[48] | b[49] << 8, 8000);
  EXPECT_EQ(b[50], 0);
  EXPECT_EQ(b[51], 1);
  EXPECT_EQ(Text(b, kArgument6Field), "token-6");
  EXPECT_EQ(Text(b, kExecutablePathField), "C:\\Zorvath\\LoginTarn.exe");
  EXPECT_EQ(Text(b, kVersionField), "2.6");
  EXPECT_TRUE(AllZero(b, 360, 380)) << "no version check ran: the stage name and the gap stay zero";
  EXPECT_EQ(Text(b, kArgument1Field), "player01");
  EXPECT_TRUE(AllZero(b, 421, 462));
  EXPECT_EQ(Text(b, kArgument5Field), "short");
  EXPECT_EQ(b[483], 0);
  // Argument4 "42" becomes a 32-bit little-endian value at 484, and the window handle follows at
  // 488.
  EXPECT_EQ(ReadLittleEndian32(&b[484]), 42u);
  EXPECT_EQ(ReadLittleEndian32(&b[488]), 0x00030A2Cu);
  EXPECT_EQ(Text(b, kPayUrlField), "http://pay.example/1");
  EXPECT_EQ(Text(b, kHomeUrlField), "http://home.example/");
  EXPECT_EQ(Text(b, kAntiAddictionUrlField), "http://aa.example/");
  EXPECT_EQ(Text(b, kServiceUrlField), "http://service.example/");
  // Bytes after a short text are zero, not left over from before.
  EXPECT_EQ(b[4], 0);
  // Offsets 4 to 30 lie between the end of "s12" and offset 31, and they must be cleared of the
  // 0xCC fill.
  EXPECT_TRUE(AllZero(b, 1 + 3, 31));
}

TEST(EncodeClientLaunchBlock, EdgeValues) {
  ClientLaunchFields f = Typical();
  f.Argument1 = std::string(50, 'a');
  f.HostAddress.clear();  // resolution failed
  f.Argument3 = "70000";  // only the low 16 bits are kept
  f.Argument4 = "letters";
  f.ServerId = std::string(40, 's');
  f.ExecutablePath = std::string(300, 'p');
  Block b = Encode(f);

  // A 50-character Argument1 keeps 40 characters, so its length byte at 380 reads 40.
  EXPECT_EQ(b[380], 40);
  EXPECT_EQ(Text(b, kArgument1Field), std::string(40, 'a'));
  EXPECT_TRUE(AllZero(b, 31, 48)) << "unresolved address leaves offsets 31 to 47 zero";
  // 70000 & 0xFFFF is 4464; only that part survives.
  EXPECT_EQ(b[48] | b[49] << 8, 70000 & 0xFFFF);
  // A non-numeric Argument4 is stored as 0.
  EXPECT_EQ(ReadLittleEndian32(&b[484]), 0u);
  EXPECT_EQ(Text(b, kServerIdField), std::string(30, 's'));
  EXPECT_EQ(b[31], 0) << "a cut text does not spill into the next field";
  EXPECT_EQ(Text(b, kExecutablePathField), std::string(255, 'p'));
  // 255 path characters end before offset 349, where the length byte 3 of "2.6" sits.
  EXPECT_EQ(b[349], 3) << "the version after a full path is intact";

  f.Argument4 = "-1";
  f.Argument3 = "-1";
  b = Encode(f);
  // "-1" is stored as all ones: 0xFFFFFFFF in the 32-bit field and 0xFFFF in the 16-bit one.
  EXPECT_EQ(ReadLittleEndian32(&b[484]), 0xFFFFFFFFu);
  EXPECT_EQ(b[48] | b[49] << 8, 0xFFFF);
}

TEST(EncodeClientLaunchBlock, RefillStartsFromZeroAndStageNameIsSeparate) {
  Block b = Encode(Typical());
  WriteStage1SectionName("Stage1_All", b.data());
  EXPECT_EQ(Text(b, kStage1SectionField), "Stage1_All");
  WriteStage1SectionName("Stage1_Long_Group_Name", b.data());
  // The 22-character name keeps its first 15 characters, and the bytes from 376 to 379 after them
  // stay zero.
  EXPECT_EQ(Text(b, kStage1SectionField), "Stage1_Long_Gro");
  EXPECT_TRUE(AllZero(b, 376, 380));

  ClientLaunchFields empty;
  // Encoding empty fields over the used block clears every byte, the stage name included, except
  // the one set to 1 at kMarkerOffset.
  EncodeClientLaunchBlock(empty, b.data());
  Block expected(kClientLaunchBlockSize, 0);
  expected[kMarkerOffset] = 1;
  EXPECT_EQ(b, expected);
}

}  // namespace
