// One-step lazy matching: a match is deferred by one byte when the next
// position has a longer one. Three-byte matches far away cost more than the
// three literals they replace, so they are not taken.
#include "lha/encode/encode_fast.h"

#include <algorithm>

namespace lha {

namespace {
constexpr uint32_t kFarShortMatch = 2048;  // distance-1 from which a 3-byte match loses
}

FastEncoder::FastEncoder(const LhFormat& f, const FastConfig& c)
    : f_(f), cfg_(c), mf_(f.window(), 0) {
  items_.reserve(c.block_codes);
}

void FastEncoder::encode_chunk(const uint8_t* buf, uint32_t begin, uint32_t end,
                               BitWriter& bw) {
  mf_.reset(end);
  for (uint32_t p = begin > f_.window() ? begin - f_.window() : 0; p < begin; ++p)
    if (end - p >= kMinMatch) mf_.insert(buf, p);
  auto find = [&](uint32_t p) -> Match {
    uint32_t max_len = std::min<uint32_t>(kMaxMatch, end - p);
    if (max_len < kMinMatch) return Match{0, 0};
    Match m = mf_.longest(buf, p, max_len, cfg_.nice_len, cfg_.depth);
    if (m.len == kMinMatch && m.dist1 >= kFarShortMatch) m.len = 0;
    return m;
  };
  auto push = [&](uint32_t item) {
    items_.push_back(item);
    if (items_.size() >= cfg_.block_codes) flush(bw);
  };

  uint32_t i = begin;
  Match cur = i < end ? find(i) : Match{0, 0};
  while (i < end) {
    if (cur.len < kMinMatch) {
      push(literal_item(buf[i]));
      if (++i < end) cur = find(i);
      continue;
    }
    uint32_t next_insert = i + 1;
    if (cur.len < cfg_.nice_len && i + 1 < end) {
      Match nx = find(i + 1);
      if (nx.len > cur.len) {
        push(literal_item(buf[i]));
        ++i;
        cur = nx;
        continue;
      }
      next_insert = i + 2;
    }
    push(match_item(cur.len, cur.dist1));
    uint32_t stop = i + cur.len;
    for (uint32_t p = next_insert; p < stop; ++p)
      if (end - p >= kMinMatch) mf_.insert(buf, p);
    i = stop;
    if (i < end) cur = find(i);
  }
  flush(bw);
}

void FastEncoder::flush(BitWriter& bw) {
  if (items_.empty()) return;
  write_block(bw, f_, items_.data(), items_.size());
  items_.clear();
}

}  // namespace lha
