// The default path of the LH encoders: lazy matching priced by bit costs.
//
// A match is worth what its bytes would cost as literals less what it costs
// itself, both priced by the codes of the data just before it. At each
// position the finder's matches (the nearest 3-byte one, then every longer
// one on a 4-byte hash chain) are weighed that way, so a nearer, shorter
// match wins over a far, longer one when its offset bits say so; a match
// is put off by one or two bytes when a later one is worth clearly more.
// A segment's items are then cut into blocks (encode_split.h); the last
// block is carried into the next segment, so segment ends do not force
// block ends. One pass, like the fast level, at well under twice its time:
// the optimal parser (encode_optimal.h) searches every position, which
// alone costs more than that.
#pragma once
#include <cstdint>
#include <vector>

#include "lha/encode/bitwriter.h"
#include "lha/encode/encode_block.h"
#include "lha/encode/encode_split.h"
#include "lha/encode/matchfinder.h"

namespace lha {

struct LazyConfig {
  uint32_t depth;     // hash-chain links followed per search
  uint32_t nice_len;  // a match this long is taken at once
  uint32_t cell;      // block boundaries fall on multiples of this, in bytes
};

class LazyEncoder final : public ChunkEncoder {
 public:
  LazyEncoder(const LhFormat& f, const LazyConfig& c);
  void encode_chunk(const uint8_t* buf, uint32_t begin, uint32_t end, BitWriter& bw) override;
  // The same, and each match written appended to matches with where it
  // starts (literals fill the rest).
  struct Placed {
    uint32_t pos;
    uint32_t item;
  };
  void encode_chunk(const uint8_t* buf, uint32_t begin, uint32_t end, BitWriter& bw,
                    std::vector<Placed>& matches);

 private:
  struct Pick {
    Match m;
    int32_t gain;  // bits saved against literals, in 1/kCostScale; > 0 to be taken
  };
  // Parses from a until at least b (a match may run past it) and appends the
  // items; returns where it stopped.
  uint32_t parse(const uint8_t* buf, uint32_t a, uint32_t b, uint32_t end);
  Pick find(const uint8_t* buf, uint32_t pos, uint32_t end);
  void run(const uint8_t* buf, uint32_t begin, uint32_t end, BitWriter& bw,
           std::vector<Placed>* matches);

  LhFormat f_;
  LazyConfig cfg_;
  Hc4MatchFinder mf_;
  CostModel cm_;
  std::vector<Match> found_;
  std::vector<uint32_t> lit_sum_;  // literal costs summed up to each position of a segment
  uint32_t lit_base_ = 0;          // the position lit_sum_ starts at
  std::vector<uint32_t> items_;    // the carried block, then the segment
  BlockSplitter splitter_;
  std::vector<size_t> ends_;
  std::vector<BlockStats> stats_;
};

}  // namespace lha
