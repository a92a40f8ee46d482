// CRC-16/ARC (reflected polynomial 0xA001, initial value given by the caller),
// sliced by 16: sixteen tables let one step fold sixteen bytes with
// independent lookups, so the CRC runs at several GB/s and costs the
// decoders little, instead of a dependent table walk per byte.
#include "lha/crc16.h"

#include <array>

namespace lha {

namespace {

constexpr int kSlices = 16;
using Tables = std::array<std::array<uint16_t, 256>, kSlices>;

constexpr Tables make_tables() {
  Tables t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned c = b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    t[0][b] = static_cast<uint16_t>(c);
  }
  // t[k][b]: the CRC of byte b followed by k zero bytes.
  for (int k = 1; k < kSlices; ++k)
    for (unsigned b = 0; b < 256; ++b)
      t[k][b] = static_cast<uint16_t>((t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF]);
  return t;
}

constexpr Tables kTables = make_tables();

}  // namespace

uint16_t crc16(uint16_t crc, const uint8_t* p, size_t n) {
  const auto& t = kTables;
  uint32_t c = crc;
  while (n >= kSlices) {
    // The CRC register overlaps the first two bytes; every other byte only
    // needs the table for how many bytes follow it.
    const uint32_t x = c ^ (p[0] | (uint32_t{p[1]} << 8));
    c = t[15][x & 0xFF] ^ t[14][x >> 8] ^ t[13][p[2]] ^ t[12][p[3]] ^ t[11][p[4]] ^
        t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^
        t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
    p += kSlices;
    n -= kSlices;
  }
  while (n--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
  return static_cast<uint16_t>(c);
}

}  // namespace lha
