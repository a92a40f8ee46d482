// Table-driven canonical Huffman decoding for the static-Huffman codecs.
//
// One lookup of the first kBits bits of the stream gives the symbol and its
// code length for every code no longer than kBits (the common case); longer
// codes take a second lookup in a subtable hung off the first-level entry.
// Lengths are checked when a table is built: an over-subscribed set of
// lengths is corrupt. An incomplete set is accepted (some encoders write
// them for sparse blocks), its unused codes decode to kHole, which every
// caller rejects as out of range, so a stream that reaches one fails cleanly.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lha/decode/bitreader.h"

namespace lha {

namespace huffman {
// Entry: symbol << 16 | bits to consume; or, for a subtable, its index
// << 16 | kSub | its index bits << 8.
constexpr uint32_t kSub = 0x8000;
constexpr unsigned kHole = 0xFFFF;
constexpr unsigned kMaxLen = 16;
constexpr unsigned kMaxSymbols = 1024;

// Builds the table for lens[0..n) (0 = symbol unused). Throws kErrData for
// lengths over kMaxLen, over-subscribed lengths, or (only possible for an
// incomplete code) a table that needs more than cap entries.
void build(uint32_t* table, unsigned table_bits, size_t cap, const uint8_t* lens, unsigned n);
// Every code decodes to sym using no bits: how the LHA formats write a
// table that has only one symbol.
void fill_constant(uint32_t* table, unsigned table_bits, unsigned sym);
}  // namespace huffman

// kSub entries beyond the first level are room for subtables: enough for any
// complete code of the sizes used here (a subtable of 2^k entries needs at
// least k+1 symbols), and for all but pathological incomplete ones.
template <unsigned kBits, size_t kSubEntries>
struct HuffmanTable {
  static constexpr size_t kSize = (size_t{1} << kBits) + kSubEntries;
  static_assert(kSize <= 0x10000, "subtable index must fit 16 bits");
  uint32_t entry[kSize];

  void build(const uint8_t* lens, unsigned n) { huffman::build(entry, kBits, kSize, lens, n); }
  void constant(unsigned sym) { huffman::fill_constant(entry, kBits, sym); }

  // Needs 16 valid bits in br. Returns the symbol (or huffman::kHole).
  inline unsigned decode(BitReader& br) const {
    uint32_t e = entry[br.peek(kBits)];
    if (__builtin_expect(e & huffman::kSub, 0)) {
      br.skip(kBits);
      e = entry[(e >> 16) + br.peek((e >> 8) & 0x1F)];
    }
    // Bits 5-7 are clear: & 63 is the length, and the mask x86 shifts apply
    // to their count anyway, which takes the AND off the chain of lookups.
    br.skip(e & 0x3F);
    return e >> 16;
  }
};

}  // namespace lha
