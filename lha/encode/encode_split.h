// Block boundaries for the LH parsers.
//
// A block pays for its own code tables and codes its symbols by its own
// counts, so where data changes character a new block pays. The parsed
// items are summed per cell of `cell` bytes, and block ends are chosen on
// that grid by dynamic programming over estimated block sizes: the entropy
// of each code plus a rough price for its tables. Cells are stored as their
// nonzero counts only and a block's estimate grows one cell at a time, so a
// trial costs the symbols of one cell, not the whole alphabet.
#pragma once
#include <cstdint>
#include <vector>

#include "lha/encode/encode_block.h"

namespace lha {

class BlockSplitter {
 public:
  // Splits items (a parse) into blocks of at most code_limit codes, on a
  // grid of cell bytes; the first `whole` items stay in one block (a block
  // carried over from the last split, whose cuts were weighed then). Cells
  // and whole count at most 65535 items. ends gets, per block, the index of
  // the item after its last; stats its counts.
  void split(const LhFormat& f, const uint32_t* items, size_t n, size_t whole, uint32_t cell,
             uint32_t code_limit, std::vector<size_t>& ends, std::vector<BlockStats>& stats);

 private:
  struct Count {
    uint16_t sym;  // literal/length symbol, or kNumC + offset symbol
    uint16_t n;    // at most one a byte of the cell
  };
  std::vector<Count> counts_;     // every cell's nonzero counts, cell after cell
  std::vector<uint32_t> first_;   // by cell: where its counts start; then the end
  std::vector<uint32_t> mid_;     // by cell: where its offset counts start
  std::vector<uint32_t> codes_;   // by cell: items that start in it
  std::vector<uint32_t> matches_; // by cell: matches among them
  std::vector<double> extra_;     // by cell: their offsets' extra bits
  std::vector<size_t> item_end_;  // by cell: index of the item after its last
  std::vector<double> best_;
  std::vector<uint32_t> from_;
};

}  // namespace lha
