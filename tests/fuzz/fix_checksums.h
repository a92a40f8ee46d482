// Repairs the header checksums of a mutated archive in place, so libFuzzer's
// mutations of header fields reach the parser instead of dying at the
// checksum test: level 0/1 keep a byte sum of the header after its first two
// bytes, level 2/3 a CRC-16 of the whole header in extended header 0x00
// (computed with its own two bytes zero). Walks the headers from offset 0 in
// order and stops at the first one it cannot follow.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lha/format/crc16.h"

namespace lha_fuzz {

inline uint32_t get_le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Finds extended header 0x00 in h[first..total) (sizes of `width` bytes,
// each counting the whole extended header) and stores the header CRC there.
inline void fix_header_crc(uint8_t* h, size_t total, size_t first, int width) {
  size_t pos = first - width;  // the size field of the first extended header
  for (int guard = 0; guard < 4096; ++guard) {
    size_t size = get_le(h + pos, width);
    size_t start = pos + width;
    if (size == 0 || size < 1u + width || start + size > total) return;
    if (h[start] == 0x00 && size >= 3u + width) {
      h[start + 1] = h[start + 2] = 0;
      uint16_t crc = lha::crc16(0, h, total);
      h[start + 1] = static_cast<uint8_t>(crc);
      h[start + 2] = static_cast<uint8_t>(crc >> 8);
      return;
    }
    pos = start + size - width;
  }
}

inline void fix_checksums(uint8_t* data, size_t size) {
  size_t off = 0;
  for (int guard = 0; guard < 10000 && off + 24 <= size; ++guard) {
    uint8_t* h = data + off;
    uint8_t level = h[20];
    uint64_t packed = get_le(h + 7, 4), total;
    if (level <= 1) {
      size_t hs = h[0];
      if (hs == 0 || off + 2 + hs > size) return;
      uint8_t sum = 0;
      for (size_t i = 0; i < hs; ++i) sum = static_cast<uint8_t>(sum + h[2 + i]);
      h[1] = sum;
      total = 2 + hs;  // for level 1 packed counts the extended headers too
    } else if (level == 2) {
      total = get_le(h, 2);
      if (total < 26 || off + total > size) return;
      fix_header_crc(h, total, 26, 2);
    } else if (level == 3) {
      if (off + 32 > size) return;
      total = get_le(h + 24, 4);
      if (total < 32 || off + total > size) return;
      fix_header_crc(h, total, 32, 4);
    } else {
      return;
    }
    off += total + packed;
  }
}

}  // namespace lha_fuzz
