// CRC-16/ARC (reflected polynomial 0xA001, initial value given by the caller).
//
// Two ways, both exact: on x86 with PCLMULQDQ (nearly every CPU since 2010,
// checked at run time) long buffers are folded 64 bytes a step with
// carry-less multiplies, several times faster than any table; everything
// else, and what is left over, goes through a table sliced by 16, where one
// step folds sixteen bytes with independent lookups instead of a dependent
// walk per byte. Extraction checks every byte it writes, so this is a tenth
// of decoding time with tables alone.
//
// The folding, in the bit-reflected order a little-endian load gives (bit i
// of a 16-byte block is the message bit that comes i-th): a block X followed
// by 128 more bits D is X * x^128 + D, and X * x^128 = Xh * x^192 + Xl * x^128
// (Xh, Xl its halves), so a step multiplies each half by a 16-bit constant
// (x^191 and x^127 mod P; one power less because the product of two reflected
// 64-bit numbers comes out shifted by one) and adds the next block. What
// remains is congruent to the message mod P, so its 16 bytes have the same
// CRC: the table finishes from there. An initial value is the same as that
// value XOR-ed into the first two bytes.
#include "lha/format/crc16.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LHA_CRC_CLMUL 1
#endif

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

uint16_t crc16_table(uint16_t crc, const uint8_t* p, size_t n) {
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

#ifdef LHA_CRC_CLMUL

// x^k mod P (P = x^16 + x^15 + x^2 + 1), bit d the coefficient of x^d.
constexpr uint64_t x_pow_mod(unsigned k) {
  uint32_t r = 1;
  for (unsigned i = 0; i < k; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= 0x18005;
  }
  return r;
}

// A polynomial of degree < 64 in reflected order: x^d at bit 63 - d.
constexpr uint64_t reflect64(uint64_t v) {
  uint64_t r = 0;
  for (int i = 0; i < 64; ++i)
    if (v >> i & 1) r |= uint64_t{1} << (63 - i);
  return r;
}

// Multipliers for folding a block over `bits` more bits: for its high half
// (x^(bits+64)) in the low lane, for its low half (x^bits) in the high lane.
constexpr uint64_t kFold128Lo = reflect64(x_pow_mod(128 + 64 - 1));
constexpr uint64_t kFold128Hi = reflect64(x_pow_mod(128 - 1));
constexpr uint64_t kFold512Lo = reflect64(x_pow_mod(512 + 64 - 1));
constexpr uint64_t kFold512Hi = reflect64(x_pow_mod(512 - 1));

[[gnu::target("pclmul,sse2")]] inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00),
                                     _mm_clmulepi64_si128(x, k, 0x11)),
                       next);
}

[[gnu::target("pclmul,sse2")]] uint16_t crc16_clmul(uint16_t crc, const uint8_t* p, size_t n) {
  auto load = [](const uint8_t* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512Hi),
                                      static_cast<long long>(kFold512Lo));
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Hi),
                                      static_cast<long long>(kFold128Lo));
  // Four blocks side by side: four independent chains of multiplies.
  __m128i a = _mm_xor_si128(load(p), _mm_cvtsi32_si128(crc));
  __m128i b = load(p + 16), c = load(p + 32), d = load(p + 48);
  p += 64;
  n -= 64;
  while (n >= 64) {
    a = fold(a, k512, load(p));
    b = fold(b, k512, load(p + 16));
    c = fold(c, k512, load(p + 32));
    d = fold(d, k512, load(p + 48));
    p += 64;
    n -= 64;
  }
  a = fold(a, k128, b);
  a = fold(a, k128, c);
  a = fold(a, k128, d);
  while (n >= 16) {
    a = fold(a, k128, load(p));
    p += 16;
    n -= 16;
  }
  uint8_t rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), a);
  return crc16_table(crc16_table(0, rest, 16), p, n);
}

bool has_clmul() {
  static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return yes;
}

#endif

}  // namespace

uint16_t crc16(uint16_t crc, const uint8_t* p, size_t n) {
#ifdef LHA_CRC_CLMUL
  // Below a few blocks the table is as quick and needs no set-up.
  if (n >= 128 && has_clmul()) return crc16_clmul(crc, p, n);
#endif
  return crc16_table(crc, p, n);
}

}  // namespace lha
