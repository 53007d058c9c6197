// The standard CRC-32 (zlib's crc32): reflected polynomial 0x04C11DB7,
// initial value and final complement 0xFFFFFFFF. Preset checksums use it.
#pragma once

// The checksum of `length` bytes; a negative length counts as 0.
unsigned crc32(const unsigned char* data, int length);
