// Near-optimal parsing with block splitting for the LH encoders.
//
// Every LH length has its own symbol and every offset costs its bit length
// plus a Huffman-coded prefix, so a good parse depends on the block's own
// codes. A chunk is worked through in segments; per segment we (1) record
// the matches the binary-tree finder reports at every position that no
// longer one makes redundant (at most one per offset bit length), (2) parse
// the segment by shortest path over bit costs from the last block written,
// (3) choose block boundaries (encode_split.h), and (4) re-parse each block
// with costs from its own statistics before writing it. The last block of a
// segment is carried into the next one, so segment ends do not force block
// ends. Memory is bounded by the segment: the match cache (capped: a segment
// ends early rather than hold more), two words per position for the path
// search, and the items of one segment.
#pragma once
#include <cstdint>
#include <vector>

#include "lha/encode/bitwriter.h"
#include "lha/encode/encode_block.h"
#include "lha/encode/encode_lazy.h"
#include "lha/encode/encode_split.h"
#include "lha/encode/matchfinder.h"

namespace lha {

struct OptimalConfig {
  uint32_t depth;     // binary-tree search depth
  uint32_t nice_len;  // a match this long ends the search and is taken whole
  int passes;         // re-parses of each block with its own codes
  uint32_t cell;      // block boundaries fall on multiples of this, in bytes
};

// The default level's parse guards this one: a shortest path is shortest
// only by the costs it was priced with, and on very regular data (numbered
// lines, runs) those can settle where a greedier parse's codes are tighter.
// So each block is also offered the default parse of its bytes, priced as
// it stands and as the costs it suggests, and a chunk whose default stream
// is shorter after all is written by the default parser: this level is never
// larger than the default on the same input.
class OptimalEncoder final : public ChunkEncoder {
 public:
  OptimalEncoder(const LhFormat& f, const OptimalConfig& c, const LazyConfig& guard);
  void encode_chunk(const uint8_t* buf, uint32_t begin, uint32_t end, BitWriter& bw) override;

 private:
  // The optimal parse of the chunk, its blocks written to bw.
  void encode_optimal(const uint8_t* buf, uint32_t begin, uint32_t end, BitWriter& bw);
  // The default parse's items for [a, b), a no earlier than the last call's
  // b: the match across an edge cut to fit, literals between matches.
  void guard_part(const uint8_t* buf, uint32_t a, uint32_t b, std::vector<uint32_t>& items);

  // Records the matches of positions [from, to); matches stop at end.
  void gather(const uint8_t* buf, uint32_t from, uint32_t to, uint32_t end);
  // Forgets the matches of positions before pos.
  void drop_before(uint32_t pos);
  // Shortest path over buf[a, b); items_ or the given vector gets the result.
  void parse(const uint8_t* buf, uint32_t a, uint32_t b, const CostModel& cm,
             std::vector<uint32_t>& items);
  void emit(BitWriter& bw, const std::vector<uint32_t>& items);

  LhFormat f_;
  OptimalConfig cfg_;
  BtMatchFinder mf_;
  std::vector<Match> found_;     // one search's matches
  std::vector<Match> cache_;     // matches of positions [base_, gathered_)
  std::vector<uint32_t> first_;  // by position - base_: where its matches start in cache_
  uint32_t base_ = 0, gathered_ = 0;
  std::vector<uint32_t> cost_, choice_;
  std::vector<uint32_t> items_, block_items_, best_items_;
  BlockSplitter splitter_;
  std::vector<size_t> ends_;
  std::vector<BlockStats> stats_;
  CostModel last_;
  LazyEncoder guard_;
  std::vector<LazyEncoder::Placed> guard_matches_;
  size_t guard_next_ = 0;  // the first of guard_matches_ not behind the last part
  std::vector<uint8_t> stream_;  // the optimal stream, until it is known to be shorter
};

}  // namespace lha
