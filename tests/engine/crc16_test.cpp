// CRC-16/ARC: known values, and both ways (the sliced table, the folding of
// 64- and 16-byte blocks where the CPU has carry-less multiplies) against a
// bit-at-a-time reference at every length and alignment up to 600 bytes.
#include "lha/format/crc16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

uint16_t crc16_bitwise(uint16_t crc, const uint8_t* p, size_t n) {
  while (n--) {
    crc ^= *p++;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

TEST(Crc16, KnownValues) {
  struct Case {
    const char* text;
    uint16_t crc;
  } cases[] = {
      {"", 0x0000},
      {"123456789", 0xBB3D},  // the CRC-16/ARC check value
      {"a", 0xE8C1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lha::crc16(0, reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)), c.crc)
        << c.text;
}

TEST(Crc16, MatchesBitwiseAtEveryLengthAndAlignment) {
  std::mt19937 rng(1);
  std::vector<uint8_t> buf(600);
  for (auto& b : buf) b = static_cast<uint8_t>(rng());
  for (size_t off = 0; off < 8; ++off)
    for (size_t n = 0; n + off <= buf.size(); ++n)
      ASSERT_EQ(lha::crc16(0x1234, buf.data() + off, n), crc16_bitwise(0x1234, buf.data() + off, n))
          << "off " << off << " n " << n;
}

TEST(Crc16, ChainsAcrossCalls) {
  std::vector<uint8_t> buf(10000);
  std::mt19937 rng(2);
  for (auto& b : buf) b = static_cast<uint8_t>(rng());
  const uint16_t whole = lha::crc16(0, buf.data(), buf.size());
  for (size_t cut : {size_t{1}, size_t{7}, size_t{8}, size_t{4099}}) {
    uint16_t c = lha::crc16(0, buf.data(), cut);
    c = lha::crc16(c, buf.data() + cut, buf.size() - cut);
    EXPECT_EQ(c, whole) << cut;
  }
}

}  // namespace
