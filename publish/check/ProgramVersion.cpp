/*
 * Reads a Windows program's product version straight from its bytes, checking every offset before
 * use. Image parses the MZ and PE headers to find the resource directory's address and size and
 * the section table, and maps relative virtual addresses to file offsets through the sections.
 * ReadProductVersion walks the resource tree three levels (type, name, language) with FindEntry,
 * maps the data entry it reaches to the version block, checks the block's key and the fixed info
 * signature, and splits the two product version words into four 16-bit parts.
 */
#include "publish/check/ProgramVersion.h"

#include <vector>

namespace {

constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kVersionType = 16;  // RT_VERSION
constexpr std::uint32_t kVersionName = 1;   // VS_VERSION_INFO
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BDu;
constexpr std::uint64_t kSectionHeaderBytes = 40;
constexpr std::uint64_t kFixedInfoOffset = 40;  // after the header and the key "VS_VERSION_INFO", 4-aligned
// The fixed info is 13 32-bit fields.
constexpr std::uint64_t kFixedInfoBytes = 52;

// Little-endian reads that fail instead of reading outside the bytes.
class Bytes {
 public:
  // A window of `size` bytes starting at `begin` in `data`; every offset is relative to `begin`.
  Bytes(const std::string& data, std::uint64_t begin, std::uint64_t size) : data_(data), begin_(begin), size_(size) {}

  bool U16(std::uint64_t offset, std::uint32_t& value) const { return Read(offset, 2, value); }
  bool U32(std::uint64_t offset, std::uint32_t& value) const { return Read(offset, 4, value); }
  // Written as count <= size - offset after offset <= size, so nothing can overflow: with size 10,
  // offset 8 and count 4, 4 > 2 fails.
  bool Has(std::uint64_t offset, std::uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
  std::uint64_t Begin() const { return begin_; }
  std::uint64_t Size() const { return size_; }

 private:
  bool Read(std::uint64_t offset, unsigned count, std::uint32_t& value) const {
    if (!Has(offset, count)) return false;
    value = 0;
    // Bytes are folded from the highest address down, so the first byte ends least significant: 4D
    // 5A reads as 0x5A4D.
    for (unsigned i = count; i-- > 0;) {
      value = (value << 8) | static_cast<unsigned char>(data_[static_cast<std::size_t>(begin_ + offset + i)]);
    }
    return true;
  }

  const std::string& data_;
  std::uint64_t begin_;
  std::uint64_t size_;
};

struct Section {
  std::uint32_t address = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawOffset = 0;
};

class Image {
 public:
  explicit Image(const std::string& data) : data_(data), all_(data, 0, data.size()) {}

  bool ReadHeaders(std::uint32_t& resourceAddress, std::uint32_t& resourceSize, std::string& error) {
    std::uint32_t mz = 0, peOffset = 0, signature = 0;
    // The DOS header begins with "MZ" and holds the PE header's offset at 0x3C.
    if (!all_.U16(0, mz) || mz != 0x5A4D || !all_.U32(0x3C, peOffset)) {
      error = "not a Windows program (no MZ header)";
      return false;
    }
    if (!all_.U32(peOffset, signature) || signature != kPeSignature) {
      error = "not a Windows program (no PE header)";
      return false;
    }
    // The COFF file header follows the 4-byte signature and is 20 bytes long; the section count is
    // at +2 and the optional header's size at +16.
    const std::uint64_t fileHeader = std::uint64_t{peOffset} + 4;
    const std::uint64_t optional = fileHeader + 20;
    std::uint32_t sectionCount = 0, optionalSize = 0, magic = 0, directoryCount = 0;
    if (!all_.U16(fileHeader + 2, sectionCount) || !all_.U16(fileHeader + 16, optionalSize) ||
        !all_.U16(optional, magic) || !all_.Has(optional, optionalSize)) {
      error = "the program's headers are cut short";
      return false;
    }
    // The data directory count is at 92 in a PE32 optional header and at 108 in PE32+; the
    // directories follow it, 8 bytes each, and the resource directory is index 2, so in PE32 its
    // entry is at 96 + 16 = 112.
    std::uint64_t countAt = 0;
    if (magic == kPe32Magic) {
      countAt = 92;
    } else if (magic == kPe32PlusMagic) {
      countAt = 108;
    } else {
      error = "the program's optional header is of no known kind";
      return false;
    }
    const std::uint64_t directories = countAt + 4;
    const std::uint64_t resourceEntry = directories + kResourceDirectory * 8;
    // The entry must lie inside the optional header as its declared size gives it, not only inside
    // the file.
    if (!all_.U32(optional + countAt, directoryCount) || directoryCount <= kResourceDirectory ||
        resourceEntry + 8 > optionalSize) {
      error = "the program has no resources";
      return false;
    }
    if (!all_.U32(optional + resourceEntry, resourceAddress) || !all_.U32(optional + resourceEntry + 4, resourceSize)) {
      error = "the program's headers are cut short";
      return false;
    }
    // The section table follows the optional header; each 40-byte header holds the virtual address
    // at +12, the raw size at +16 and the raw offset at +20.
    const std::uint64_t table = optional + optionalSize;
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
      const std::uint64_t at = table + i * kSectionHeaderBytes;
      Section s;
      if (!all_.U32(at + 12, s.address) || !all_.U32(at + 16, s.rawSize) || !all_.U32(at + 20, s.rawOffset)) {
        error = "the program's section table is cut short";
        return false;
      }
      sections_.push_back(s);
    }
    if (resourceAddress == 0 || resourceSize == 0) {
      error = "the program has no resources";
      return false;
    }
    return true;
  }

  // The bytes at a relative virtual address, when a section holds all of them in the file.
  bool Map(std::uint32_t address, std::uint32_t size, std::uint64_t& offset) const {
    // The first section whose raw data covers all of the range wins; bytes past a section's raw
    // size count as outside the file. The size test subtracts, so large values cannot wrap.
    for (const Section& s : sections_) {
      if (address < s.address) continue;
      const std::uint64_t into = std::uint64_t{address} - s.address;
      if (into > s.rawSize || size > s.rawSize - into) continue;
      offset = s.rawOffset + into;
      return all_.Has(offset, size);
    }
    return false;
  }

  const std::string& Data() const { return data_; }

 private:
  const std::string& data_;
  Bytes all_;
  std::vector<Section> sections_;
};

// The entry of a resource directory with the numeric `id` (or its first entry when `any`),
// as the offset or data-entry value it carries; false when there is none.
bool FindEntry(const Bytes& tree, std::uint32_t directory, bool any, std::uint32_t id, std::uint32_t& value) {
  // A directory has a 16-byte header whose last two 16-bit fields count named, then numbered
  // entries; 8-byte entries follow, named ones first. A numeric lookup skips the named ones; with
  // `any` the first entry is returned.
  std::uint32_t named = 0, numbered = 0;
  if (!tree.U16(std::uint64_t{directory} + 12, named) || !tree.U16(std::uint64_t{directory} + 14, numbered)) {
    return false;
  }
  const std::uint64_t entries = std::uint64_t{directory} + 16;
  const std::uint32_t first = any ? 0 : named;
  for (std::uint32_t i = first; i < named + numbered; ++i) {
    std::uint32_t name = 0;
    if (!tree.U32(entries + i * 8, name) || !tree.U32(entries + i * 8 + 4, value)) return false;
    // The high bit marks a name string, so only an entry without it can equal a numeric id.
    if (any || ((name & kSubdirectoryBit) == 0 && name == id)) return true;
  }
  return false;
}

}  // namespace

bool ReadProductVersion(const std::string& image, ProgramVersion& version, std::string& error) {
  Image program(image);
  std::uint32_t treeAddress = 0, treeSize = 0;
  if (!program.ReadHeaders(treeAddress, treeSize, error)) return false;
  std::uint64_t treeOffset = 0;
  if (!program.Map(treeAddress, treeSize, treeOffset)) {
    error = "the program's resources lie outside its file";
    return false;
  }
  // Offsets inside the tree are relative to its start, so lookups use a window at the tree's file
  // offset.
  const Bytes tree(image, treeOffset, treeSize);
  std::uint32_t names = 0, languages = 0, dataEntry = 0;
  // The type and name levels must point to subdirectories (high bit set, cleared to get the
  // offset); the language level must point to a data entry, whose first two fields are the block's
  // address and size.
  if (!FindEntry(tree, 0, false, kVersionType, names) || (names & kSubdirectoryBit) == 0 ||
      !FindEntry(tree, names & ~kSubdirectoryBit, false, kVersionName, languages) ||
      (languages & kSubdirectoryBit) == 0 || !FindEntry(tree, languages & ~kSubdirectoryBit, true, 0, dataEntry) ||
      (dataEntry & kSubdirectoryBit) != 0) {
    error = "the program has no version resource";
    return false;
  }
  std::uint32_t blockAddress = 0, blockSize = 0;
  std::uint64_t blockOffset = 0;
  if (!tree.U32(dataEntry, blockAddress) || !tree.U32(std::uint64_t{dataEntry} + 4, blockSize) ||
      !program.Map(blockAddress, blockSize, blockOffset)) {
    error = "the program's version resource lies outside its file";
    return false;
  }
  const Bytes block(image, blockOffset, blockSize);
  static const char kKey[] = "VS_VERSION_INFO";
  std::uint32_t length = 0, valueLength = 0, signature = 0;
  // The block begins with its total length and its value length; the key follows at 6 as UTF-16
  // units, compared unit by unit including its terminating zero.
  bool ok = block.U16(0, length) && block.U16(2, valueLength) && length <= blockSize &&
            length >= kFixedInfoOffset + kFixedInfoBytes && valueLength >= kFixedInfoBytes;
  for (std::uint64_t i = 0; ok && i < sizeof kKey; ++i) {
    std::uint32_t unit = 0;
    ok = block.U16(6 + 2 * i, unit) && unit == static_cast<unsigned char>(kKey[i]);
  }
  std::uint32_t productHigh = 0, productLow = 0;
  // The product version sits at +16 (major, minor) and +20 (third, fourth): 0x00020006 gives 2 and
  // 6.
  ok = ok && block.U32(kFixedInfoOffset, signature) && signature == kFixedInfoSignature &&
       block.U32(kFixedInfoOffset + 16, productHigh) && block.U32(kFixedInfoOffset + 20, productLow);
  if (!ok) {
    error = "the program's version resource is damaged";
    return false;
  }
  version.parts[0] = static_cast<std::uint16_t>(productHigh >> 16);
  version.parts[1] = static_cast<std::uint16_t>(productHigh & 0xFFFF);
  version.parts[2] = static_cast<std::uint16_t>(productLow >> 16);
  version.parts[3] = static_cast<std::uint16_t>(productLow & 0xFFFF);
  return true;
}

std::string LauncherVersionText(const ProgramVersion& version) {
  unsigned shown = version.parts[3] != 0 ? 4 : version.parts[2] != 0 ? 3 : 2;
  std::string text = std::to_string(version.parts[0]);
  for (unsigned i = 1; i < shown; ++i) text += "." + std::to_string(version.parts[i]);
  return text;
}
