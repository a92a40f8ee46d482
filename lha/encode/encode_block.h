// One static-Huffman block of the -lh5-/-lh6-/-lh7- format, and the bit
// costs the parsers plan with.
//
// A block is: a 16-bit count of literal/length codes; the "pt" code (19
// symbols) that codes the literal/length code lengths; those lengths; the
// offset code lengths; then the codes. Literal/length symbols 0..255 are
// bytes, 256+k a match of length k+3; each match is followed by an offset
// symbol p (bit length of distance-1) and p-1 extra bits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lha/encode/bitwriter.h"

namespace lha {

constexpr int kNumC = 510;          // literal/length symbols
constexpr int kNumT = 19;           // code-length symbols
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
constexpr size_t kMaxBlockCodes = 65535;
constexpr int kMaxOffsetSyms = 17;  // -lh7-

struct LhFormat {
  int dict_bits;  // 13, 15, 16
  int np;         // offset symbols: dict_bits + 1
  int pbit;       // width of the offset-table count: 4 for -lh5-, else 5
  uint32_t window() const { return 1u << dict_bits; }
};
// -lh5-: 13 bits (8 KiB), -lh6-: 15 (32 KiB), -lh7-: 16 (64 KiB).
inline LhFormat lh_format(int dict_bits) {
  return LhFormat{dict_bits, dict_bits + 1, dict_bits <= 13 ? 4 : 5};
}

// An item of a parse: a literal byte, or a match as symbol | (distance-1) << 16.
inline uint32_t literal_item(uint8_t b) { return b; }
inline uint32_t match_item(uint32_t len, uint32_t dist1) { return (256 + len - kMinMatch) | dist1 << 16; }
inline uint32_t item_symbol(uint32_t item) { return item & 0xFFFF; }
inline uint32_t item_dist1(uint32_t item) { return item >> 16; }

// Offset symbol of distance-1: 0 for 0, else its bit length.
inline int offset_symbol(uint32_t dist1) { return dist1 ? 32 - __builtin_clz(dist1) : 0; }
inline int offset_extra_bits(int sym) { return sym > 1 ? sym - 1 : 0; }

// Symbol counts of a run of items.
struct BlockStats {
  uint32_t c[kNumC];
  uint32_t p[kMaxOffsetSyms];
  uint32_t codes;
  void clear();
  void add(uint32_t item) {
    uint32_t s = item_symbol(item);
    ++c[s];
    ++codes;
    if (s >= 256) ++p[offset_symbol(item_dist1(item))];
  }
};

// What each parser offers the chunked encoder (encode_lh.cpp).
class ChunkEncoder {
 public:
  virtual ~ChunkEncoder() = default;
  // Encodes buf[begin, end) as blocks; buf[0, begin) is history (at most a
  // window). buf must have 8 readable bytes past end.
  virtual void encode_chunk(const uint8_t* buf, uint32_t begin, uint32_t end, BitWriter& bw) = 0;
};

// Writes items[0..n) as one block, n in 1..kMaxBlockCodes, with codes built
// from their own counts.
void write_block(BitWriter& bw, const LhFormat& f, const uint32_t* items, size_t n);

// Exact size in bits of the block write_block would produce for these counts.
uint64_t block_bits(const LhFormat& f, const BlockStats& s);

// Per-symbol costs in 1/16 bit for the parsers. off[p] includes p's extra bits.
constexpr uint32_t kCostScale = 16;
struct CostModel {
  uint32_t lit[256];
  uint32_t len[kMaxMatch + 1];  // by match length, 3..256
  uint32_t off[kMaxOffsetSyms];
};

// Costs from these counts: a used symbol costs between its code length and
// its entropy; symbols the counts never use cost a little more than the
// longest code, so a later parse may still try them.
void costs_from_stats(const LhFormat& f, const BlockStats& s, CostModel& m);
// A neutral start for data nothing is known of yet: literals priced by their
// frequency in `sample`, matches by a rough curve.
void default_costs(const LhFormat& f, const uint8_t* sample, size_t n, CostModel& m);

}  // namespace lha
