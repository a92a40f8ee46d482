// Building the two-level decode tables from code lengths (canonical codes:
// shorter codes first, equal lengths in symbol order).
#include "lha/decode/huffman_decode.h"

namespace lha::huffman {

namespace {
constexpr uint32_t hole_entry(unsigned bits) { return (kHole << 16) | bits; }
}  // namespace

void fill_constant(uint32_t* table, unsigned table_bits, unsigned sym) {
  const uint32_t e = sym << 16;  // consumes 0 bits
  for (size_t i = 0, n = size_t{1} << table_bits; i < n; ++i) table[i] = e;
}

void build(uint32_t* table, unsigned table_bits, size_t cap, const uint8_t* lens, unsigned n) {
  if (n > kMaxSymbols) throw Error(kErrInternal, "huffman: too many symbols");
  // The symbols in four quarters, each counted and then placed with its own
  // counters, the quarters interleaved: a run of equal lengths in one loop
  // would wait on the same counter's last store, one symbol after another.
  // A length past kMaxLen is counted above it (or sets a bit of `high` above
  // 31) and fails.
  const unsigned q = n / 4;  // the last quarter also takes the n % 4 after 4q
  unsigned part[4][32] = {};
  unsigned count[32];
  {
    unsigned high = 0;
    for (unsigned k = 0; k < q; ++k) {
      const unsigned a = lens[k], b = lens[q + k], c = lens[2 * q + k], d = lens[3 * q + k];
      high |= a | b | c | d;
      ++part[0][a & 31];
      ++part[1][b & 31];
      ++part[2][c & 31];
      ++part[3][d & 31];
    }
    for (unsigned k = 4 * q; k < n; ++k) {
      high |= lens[k];
      ++part[3][lens[k] & 31];
    }
    for (unsigned len = 0; len < 32; ++len) {
      count[len] = part[0][len] + part[1][len] + part[2][len] + part[3][len];
      if (len > kMaxLen && count[len]) high |= 32;
    }
    LHA_DATA_CHECK(high < 32, "code length too long");
  }
  count[0] = 0;

  // Kraft: the codes must fit in the code space; what is left is unused.
  int32_t left = 1;
  for (unsigned len = 1; len <= kMaxLen; ++len) {
    left = (left << 1) - static_cast<int32_t>(count[len]);
    LHA_DATA_CHECK(left >= 0, "over-subscribed code lengths");
  }

  // Symbols in canonical order, and each one's code left-aligned to 16 bits.
  unsigned offset[kMaxLen + 2];
  offset[1] = 0;
  for (unsigned len = 1; len <= kMaxLen; ++len) offset[len + 1] = offset[len] + count[len];
  const unsigned used = offset[kMaxLen + 1];
  uint16_t sorted[kMaxSymbols];
  uint16_t code16[kMaxSymbols];
  {
    unsigned at[4][kMaxLen + 1];
    for (unsigned len = 1; len <= kMaxLen; ++len) {
      at[0][len] = offset[len];
      for (unsigned k = 1; k < 4; ++k) at[k][len] = at[k - 1][len] + part[k - 1][len];
    }
    // Unused symbols (length 0) go to a slot of their own that nothing reads.
    uint16_t unused[4];
    auto place = [&](unsigned k, unsigned sym) {
      const unsigned len = lens[sym];
      uint16_t* dst = len ? &sorted[at[k][len]++] : &unused[k];
      *dst = static_cast<uint16_t>(sym);
    };
    for (unsigned k = 0; k < q; ++k) {
      place(0, k);
      place(1, q + k);
      place(2, 2 * q + k);
      place(3, 3 * q + k);
    }
    for (unsigned k = 4 * q; k < n; ++k) place(3, k);
    uint32_t code = 0;
    unsigned i = 0;
    for (unsigned len = 1; len <= kMaxLen; ++len) {
      for (unsigned k = 0; k < count[len]; ++k, ++i, ++code)
        code16[i] = static_cast<uint16_t>(code << (kMaxLen - len));
      code <<= 1;
    }
  }

  const size_t first = size_t{1} << table_bits;
  if (left > 0 || used == 0)
    for (size_t i = 0; i < first; ++i) table[i] = hole_entry(1);

  size_t next_free = first;
  unsigned i = 0;
  // Codes that fit the first level fill a run of entries each.
  for (; i < used && unsigned{lens[sorted[i]]} <= table_bits; ++i) {
    const unsigned len = lens[sorted[i]];
    const size_t start = code16[i] >> (kMaxLen - table_bits);
    const size_t span = size_t{1} << (table_bits - len);
    const uint32_t e = (uint32_t{sorted[i]} << 16) | len;
    for (size_t k = 0; k < span; ++k) table[start + k] = e;
  }
  // Longer codes: grouped by their first table_bits bits (canonical order
  // keeps each group together, shortest first), one subtable per group sized
  // for its longest code.
  while (i < used) {
    const unsigned prefix = code16[i] >> (kMaxLen - table_bits);
    unsigned j = i;
    while (j + 1 < used && unsigned{code16[j + 1]} >> (kMaxLen - table_bits) == prefix) ++j;
    const unsigned sub_bits = lens[sorted[j]] - table_bits;
    const size_t size = size_t{1} << sub_bits;
    LHA_DATA_CHECK(next_free + size <= cap, "code too sparse");
    for (size_t k = 0; k < size; ++k) table[next_free + k] = hole_entry(1);
    table[prefix] = (static_cast<uint32_t>(next_free) << 16) | kSub | (sub_bits << 8);
    for (; i <= j; ++i) {
      const unsigned len = lens[sorted[i]] - table_bits;
      const size_t start = (code16[i] >> (kMaxLen - table_bits - sub_bits)) & (size - 1);
      const size_t span = size_t{1} << (sub_bits - len);
      const uint32_t e = (uint32_t{sorted[i]} << 16) | len;
      for (size_t k = 0; k < span; ++k) table[next_free + start + k] = e;
    }
    next_free += size;
  }
}

}  // namespace lha::huffman
