/*
 * Tests ReadProductVersion on a hand-built program image, and LauncherVersionText on its result.
 * ProgramImage writes a PE32 or PE32+ file with one resource section whose tree leads to a version
 * block, and names the offsets the damage cases overwrite. The tests read good images, overwrite
 * single fields to check that each failure gives its reason, and feed every truncation, and every
 * byte set to 0x00 or 0xFF, to the reader.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "publish/check/ProgramVersion.h"

namespace {

// A minimal program as a linker lays it out: DOS header, PE header, one ".rsrc" section at
// file offset 0x200 (address 0x1000) holding the resource tree type 16 / name 1 / language
// 0x804 and a version block. Offsets of the parts tests damage are named.
struct ProgramImage {
  std::string bytes;
  static constexpr std::size_t kPeHeader = 0x40;
  // The optional header starts after the 4-byte signature and the 20-byte file header.
  static constexpr std::size_t kOptional = kPeHeader + 24;
  static constexpr std::size_t kResources = 0x200;
  static constexpr std::size_t kTypeEntry = kResources + 16;
  // Each directory is a 16-byte header followed by 8-byte entries, so the first entry of the
  // directory at 0x18 sits at 0x18 + 16.
  static constexpr std::size_t kNameEntry = kResources + 0x18 + 16;
  static constexpr std::size_t kDataEntry = kResources + 0x48;
  // The version block follows the 16-byte data entry at 0x48, at resource offset 0x58.
  static constexpr std::size_t kBlock = kResources + 0x58;

  void Put16(std::size_t at, std::uint32_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  }
  void Put32(std::size_t at, std::uint32_t v) {
    Put16(at, v & 0xFFFF);
    Put16(at + 2, v >> 16);
  }

  ProgramImage(bool pe32Plus, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    const std::uint32_t rsrcSize = 0x58 + 92;
    const std::size_t optionalSize = pe32Plus ? 240 : 224;
    bytes.assign(kResources + rsrcSize, '\0');
    Put16(0, 0x5A4D);
    Put32(0x3C, kPeHeader);
    Put32(kPeHeader, 0x00004550);
    Put16(kPeHeader + 4, pe32Plus ? 0x8664 : 0x14C);
    Put16(kPeHeader + 6, 1);
    Put16(kPeHeader + 20, optionalSize);
    Put16(kOptional, pe32Plus ? 0x20B : 0x10B);
    // The data directories follow 96 bytes of PE32 or 112 bytes of PE32+ optional header. Their
    // count of 16 sits just before them, and the resource directory is the third entry, 16 bytes
    // in.
    const std::size_t directories = kOptional + (pe32Plus ? 112 : 96);
    Put32(directories - 4, 16);
    Put32(directories + 16, 0x1000);
    Put32(directories + 20, rsrcSize);
    const std::size_t section = kOptional + optionalSize;
    bytes.replace(section, 5, ".rsrc");
    Put32(section + 8, rsrcSize);
    Put32(section + 12, 0x1000);
    Put32(section + 16, rsrcSize);
    Put32(section + 20, kResources);
    // Three directory levels, each with one numbered entry, then the data entry.
    Put16(kResources + 14, 1);
    Put32(kTypeEntry, 16);
    Put32(kTypeEntry + 4, 0x80000000u | 0x18);
    Put16(kResources + 0x18 + 14, 1);
    Put32(kNameEntry, 1);
    Put32(kNameEntry + 4, 0x80000000u | 0x30);
    Put16(kResources + 0x30 + 14, 1);
    Put32(kResources + 0x30 + 16, 0x804);
    Put32(kResources + 0x30 + 20, 0x48);
    // The section maps address 0x1000 to file offset 0x200, so this address 0x1058 lands on kBlock
    // at 0x258.
    Put32(kDataEntry, 0x1000 + 0x58);
    Put32(kDataEntry + 4, 92);
    // The length 92 is 40 bytes of header and padded key plus the 52-byte fixed part; the key,
    // terminator included, is written as 16 UTF-16 units from offset 6.
    Put16(kBlock, 92);
    Put16(kBlock + 2, 52);
    const char key[] = "VS_VERSION_INFO";
    for (std::size_t i = 0; i < sizeof key; ++i) Put16(kBlock + 6 + 2 * i, static_cast<unsigned char>(key[i]));
    Put32(kBlock + 40, 0xFEEF04BDu);
    Put32(kBlock + 44, 0x10000);
    // Each version is two 32-bit words: the first two parts go high and low in the first word, the
    // last two in the second.
    Put32(kBlock + 48, (std::uint32_t{a} << 16) | b);  // file version: the same
    Put32(kBlock + 52, (std::uint32_t{c} << 16) | d);
    Put32(kBlock + 56, (std::uint32_t{a} << 16) | b);  // product version
    Put32(kBlock + 60, (std::uint32_t{c} << 16) | d);
  }
};

std::string VersionOf(const std::string& image) {
  ProgramVersion version;
  std::string error;
  return ReadProductVersion(image, version, error) ? LauncherVersionText(version) : "error: " + error;
}

TEST(ProgramVersion, ReadsTheProductVersionAsTheLauncherShowsIt) {
  struct Case {
    bool pe32Plus;
    std::uint16_t parts[4];
    const char* text;
  } cases[] = {
      {false, {2, 6, 0, 0}, "2.6"},     {true, {2, 7, 0, 0}, "2.7"},      {false, {2, 6, 1, 0}, "2.6.1"},
      {false, {3, 0, 0, 4}, "3.0.0.4"}, {false, {10, 12, 0, 0}, "10.12"}, {true, {65535, 0, 0, 0}, "65535.0"},
  };
  for (const Case& c : cases) {
    ProgramImage image(c.pe32Plus, c.parts[0], c.parts[1], c.parts[2], c.parts[3]);
    EXPECT_EQ(VersionOf(image.bytes), c.text) << c.text;
  }
}

TEST(ProgramVersion, ADamagedProgramIsAReasonNotACrash) {
  using P = ProgramImage;
  struct Case {
    // The cases use a PE32 image. There, kOptional + 92 is the directory count, and 2 leaves out
    // the resource entry. kOptional + 96 + 16 is the resource address, and kResources + 12 is the
    // root's count of named entries.
    const char* what;
    std::size_t at;
    unsigned width;
    std::uint32_t value;
    const char* error;
  } cases[] = {
      {"no MZ", 0, 2, 0x4141, "no MZ header"},
      {"PE header past the end", 0x3C, 4, 0x7FFFFFF0, "no PE header"},
      {"unknown optional header", P::kOptional, 2, 0x10C, "no known kind"},
      {"no resource directory", P::kOptional + 92, 4, 2, "no resources"},
      {"resources outside the file", P::kOptional + 96 + 16, 4, 0x5000, "outside its file"},
      {"no version type", P::kTypeEntry, 4, 15, "no version resource"},
      {"version under name 2", P::kNameEntry, 4, 2, "no version resource"},
      {"named entries beyond the tree", P::kResources + 12, 2, 0xFFFF, "no version resource"},
      {"type entry is data", P::kTypeEntry + 4, 4, 0x18, "no version resource"},
      {"subdirectory outside the tree", P::kTypeEntry + 4, 4, 0x8000FFF0, "no version resource"},
      {"block outside the sections", P::kDataEntry, 4, 0x9000, "outside its file"},
      {"block larger than the section", P::kDataEntry + 4, 4, 0xFFFFFFFF, "outside its file"},
      {"block length too small", P::kBlock, 2, 40, "damaged"},
      {"wrong key", P::kBlock + 6, 2, 'X', "damaged"},
      {"wrong signature", P::kBlock + 40, 4, 0x12345678, "damaged"},
  };
  for (const Case& c : cases) {
    ProgramImage image(false, 2, 6, 0, 0);
    if (c.width == 2) {
      image.Put16(c.at, c.value);
    } else {
      image.Put32(c.at, c.value);
    }
    std::string result = VersionOf(image.bytes);
    EXPECT_NE(result.find(c.error), std::string::npos) << c.what << ": " << result;
  }
}

// Every cut and every byte set to 0x00 or 0xFF: the reader answers, within the bytes it has
// (the sanitizers watch every read).
TEST(ProgramVersion, EveryCutAndEveryByteStaysInside) {
  const std::string whole = ProgramImage(true, 2, 7, 0, 0).bytes;
  ProgramVersion version;
  std::string error;
  for (std::size_t size = 0; size < whole.size(); ++size) {
    std::string cut = whole.substr(0, size);
    // shrink_to_fit asks for the buffer to end at the cut, so a read past it is more likely to be
    // caught.
    cut.shrink_to_fit();
    EXPECT_FALSE(ReadProductVersion(cut, version, error)) << size;
  }
  for (std::size_t at = 0; at < whole.size(); ++at) {
    for (char value : {'\x00', '\xFF'}) {
      std::string changed = whole;
      changed[at] = value;
      // The result is not checked; this loop only needs every call to return.
      ReadProductVersion(changed, version, error);
    }
  }
}

}  // namespace
