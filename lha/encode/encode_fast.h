// The fast path of the LH encoders: hash chains and one-step lazy matching,
// blocks of a fixed number of codes with codes built from their own counts.
#pragma once
#include <cstdint>
#include <vector>

#include "lha/encode/bitwriter.h"
#include "lha/encode/encode_block.h"
#include "lha/encode/matchfinder.h"

namespace lha {

struct FastConfig {
  uint32_t depth;        // hash-chain links followed per search
  uint32_t nice_len;     // a match this long is taken at once
  uint32_t block_codes;  // codes per block
};

class FastEncoder final : public ChunkEncoder {
 public:
  FastEncoder(const LhFormat& f, const FastConfig& c);
  void encode_chunk(const uint8_t* buf, uint32_t begin, uint32_t end, BitWriter& bw) override;

 private:
  void flush(BitWriter& bw);

  LhFormat f_;
  FastConfig cfg_;
  HcMatchFinder mf_;
  std::vector<uint32_t> items_;
};

}  // namespace lha
