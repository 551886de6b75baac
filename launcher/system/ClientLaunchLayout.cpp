/*
 * Encodes the client launch block byte by byte at the offsets fixed in the header.
 * EncodeClientLaunchBlock zeroes the block, then writes each text through CopyLengthPrefixed and
 * each number as little-endian bytes. WriteStage1SectionName writes its field into the block on
 * its own. ReadLengthPrefixed and ReadLittleEndian32 read the stored forms back.
 */
#include "launcher/system/ClientLaunchLayout.h"

#include <algorithm>
#include <cstring>

#include "launcher/base/KeyValueLines.h"

namespace {

void WriteLittleEndian(uint32_t value, unsigned bytes, unsigned char* at) {
  // Low byte first. For example, 8080 (0x1F90) written in 2 bytes gives 0x90 and then 0x1F. Bits
  // above `bytes` bytes are dropped.
  for (unsigned i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void WriteText(const std::string& text, BlockField field, unsigned char* block) {
  CopyLengthPrefixed(text.c_str(), block + field.offset, static_cast<int>(field.capacity));
}

}  // namespace

void CopyLengthPrefixed(const char* text, unsigned char* field, int capacity) {
  if (text == nullptr || *text == '\0' || field == nullptr || capacity - 1 <= 0) return;
  // Example: a 200-character address in a 128-byte URL field gives n = min(200, 127) = 127.
  size_t n = std::min(std::strlen(text), static_cast<size_t>(capacity - 1));
  // One length byte: a larger capacity would not survive the round trip.
  n = std::min<size_t>(n, 255);
  field[0] = static_cast<unsigned char>(n);
  std::memcpy(field + 1, text, n);
}

std::string ReadLengthPrefixed(const unsigned char* field, int capacity) {
  if (field == nullptr || capacity < 2) return std::string();
  // Example: a length byte of 200 in a 16-byte field reads only 15 characters.
  size_t n = std::min(static_cast<size_t>(field[0]), static_cast<size_t>(capacity - 1));
  return std::string(reinterpret_cast<const char*>(field + 1), n);
}

void EncodeClientLaunchBlock(const ClientLaunchFields& f, unsigned char* block) {
  if (block == nullptr) return;
  // Zeroing first makes skipped empty texts read back as length 0. It also clears the stage-1
  // section field, so WriteStage1SectionName must follow this call for its name to remain.
  std::memset(block, 0, kClientLaunchBlockSize);
  WriteLittleEndian(static_cast<uint32_t>(ParseDecimalPrefix(f.Argument4.c_str())), 4, block + kArgument4Offset);
  block[kMarkerOffset] = 1;
  WriteText(f.Version, kVersionField, block);
  WriteText(f.ExecutablePath, kExecutablePathField, block);
  WriteText(f.Argument1, kArgument1Field, block);
  WriteText(f.ServerId, kServerIdField, block);
  WriteText(f.Argument5, kArgument5Field, block);
  WriteText(f.Argument6, kArgument6Field, block);
  WriteText(f.HostAddress, kHostAddressField, block);
  // Only the low 16 bits of the parsed port reach the block.
  WriteLittleEndian(static_cast<uint32_t>(ParseDecimalPrefix(f.Argument3.c_str())), 2, block + kPortOffset);
  WriteLittleEndian(f.WindowHandle, 4, block + kWindowHandleOffset);
  WriteText(f.PayUrl1, kPayUrlField, block);
  WriteText(f.HomeUrl, kHomeUrlField, block);
  WriteText(f.AntiAddictionUrl, kAntiAddictionUrlField, block);
  WriteText(f.ServiceUrl, kServiceUrlField, block);
}

void WriteStage1SectionName(const std::string& name, unsigned char* block) {
  if (block == nullptr) return;
  WriteText(name, kStage1SectionField, block);
}

uint32_t ReadLittleEndian32(const unsigned char* bytes) {
  // The caller must supply four readable bytes. For example, 0x90 0x1F 0x00 0x00 reads as 8080.
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
