#pragma once

#include <cstddef>
#include <cstdint>

// The 7z format's CRC-32, as the LZMA SDK's CrcUpdate keeps it (start from CRC_INIT_VAL,
// finish with CRC_GET_DIGEST), computed with the processor's carry-less multiplication where
// it has it (PCLMULQDQ and SSE4.1) and the SDK's tables elsewhere. Every unpacked byte is
// checked on the decoding thread's path; the tables ran at 1.6 GB/s, an eighth of decoding
// a gigabyte of zeros on this machine.
// `allowClmul` false keeps to the tables (for tests of both paths).
std::uint32_t FastCrc32Update(std::uint32_t crc, const void* data, std::size_t size, bool allowClmul = true);

// Whether this processor takes the carry-less multiplication path.
bool FastCrc32UsesClmul();
