// The optimal-parse path of the LH encoders; see encode_optimal.h.
#include "lha/encode/encode_optimal.h"

#include <algorithm>
#include <cstring>

namespace lha {

namespace {

constexpr uint32_t kSegment = 256 * 1024;    // positions searched, parsed and split at once
// Matches a segment may cache (a few per position on most data); a segment
// whose matches reach it ends there, so memory stays bounded on any input.
constexpr size_t kCacheCap = 3 * size_t{kSegment};
constexpr uint32_t kLearn = 64 * 1024;       // parsed with rough costs at a chunk's start
constexpr uint32_t kSplitCodeLimit = 60000;  // headroom under 65535 for the re-parse

uint32_t item_length(uint32_t item) {
  uint32_t s = item_symbol(item);
  return s < 256 ? 1 : s - 256 + kMinMatch;
}

void stats_of(const std::vector<uint32_t>& items, BlockStats& s) {
  s.clear();
  for (uint32_t it : items) s.add(it);
}

// Counts what a stream would be, keeping nothing.
struct CountSink final : OutStream {
  void write(const uint8_t*, size_t n) override { bytes += n; }
  uint64_t bytes = 0;
};
struct VectorSink final : OutStream {
  explicit VectorSink(std::vector<uint8_t>& v) : out(v) {}
  void write(const uint8_t* b, size_t n) override { out.insert(out.end(), b, b + n); }
  std::vector<uint8_t>& out;
};

}  // namespace

OptimalEncoder::OptimalEncoder(const LhFormat& f, const OptimalConfig& c, const LazyConfig& guard)
    : f_(f), cfg_(c), mf_(f.window(), 0), found_(c.depth + 1), guard_(f, guard) {}

void OptimalEncoder::encode_chunk(const uint8_t* buf, uint32_t begin, uint32_t end,
                                  BitWriter& bw) {
  if (begin >= end) return;
  // The default parse, only counted: its matches are kept for the blocks.
  guard_matches_.clear();
  guard_next_ = 0;
  CountSink counted;
  uint32_t guard_tail, tail;
  int guard_bits, opt_bits;
  {
    BitWriter w(counted);
    guard_.encode_chunk(buf, begin, end, w, guard_matches_);
    w.end_bits(guard_tail, guard_bits);
  }
  stream_.clear();
  VectorSink kept(stream_);
  {
    BitWriter w(kept);
    encode_optimal(buf, begin, end, w);
    w.end_bits(tail, opt_bits);
  }
  if (stream_.size() * 8 + opt_bits <= counted.bytes * 8 + guard_bits) {
    bw.put_bytes(stream_.data(), stream_.size());
    if (opt_bits) bw.put(tail, opt_bits);
  } else {
    guard_.encode_chunk(buf, begin, end, bw);  // the same stream again, this time kept
  }
}

void OptimalEncoder::guard_part(const uint8_t* buf, uint32_t a, uint32_t b,
                                std::vector<uint32_t>& items) {
  items.clear();
  size_t k = guard_next_;
  while (k < guard_matches_.size() &&
         guard_matches_[k].pos + item_length(guard_matches_[k].item) <= a)
    ++k;
  guard_next_ = k;
  for (uint32_t p = a; p < b;) {
    const bool in_match = k < guard_matches_.size() && guard_matches_[k].pos <= p;
    if (!in_match) {
      const uint32_t stop = k < guard_matches_.size() ? std::min(b, guard_matches_[k].pos) : b;
      for (; p < stop; ++p) items.push_back(literal_item(buf[p]));
      continue;
    }
    // A match copies at a fixed distance, so any part of it is one too.
    const LazyEncoder::Placed m = guard_matches_[k];
    const uint32_t stop = std::min(b, m.pos + item_length(m.item));
    if (stop - p >= kMinMatch) {
      items.push_back(match_item(stop - p, item_dist1(m.item)));
    } else {
      for (uint32_t q = p; q < stop; ++q) items.push_back(literal_item(buf[q]));
    }
    p = stop;
    if (stop == m.pos + item_length(m.item)) ++k;
  }
}

void OptimalEncoder::gather(const uint8_t* buf, uint32_t from, uint32_t to, uint32_t end) {
  uint32_t pos = from;
  while (pos < to && cache_.size() < kCacheCap) {
    uint32_t max_len = std::min<uint32_t>(kMaxMatch, end - pos);
    first_[pos - base_] = static_cast<uint32_t>(cache_.size());
    ++pos;
    if (max_len < kMinMatch) continue;
    uint32_t cnt = mf_.find(buf, pos - 1, max_len, cfg_.nice_len, cfg_.depth, found_.data());
    if (cnt == 0) continue;
    const uint32_t longest = found_[cnt - 1].len;
    // A match is worth keeping only if every longer one costs more offset
    // bits: otherwise the longer match, cut short, is as cheap at its
    // lengths. Kept from the longest down, then put back in rising order.
    const size_t at = cache_.size();
    int cheapest = 64;
    for (uint32_t k = cnt; k-- > 0;) {
      int q = offset_symbol(found_[k].dist1);
      if (q >= cheapest) continue;
      cheapest = q;
      cache_.push_back(found_[k]);
    }
    std::reverse(cache_.begin() + at, cache_.end());
    if (longest < std::min(cfg_.nice_len, max_len)) continue;
    // A long match is taken whole: the positions it covers are only indexed.
    for (uint32_t j = 1; j < longest && pos < to; ++j, ++pos) {
      first_[pos - base_] = static_cast<uint32_t>(cache_.size());
      uint32_t ml = std::min<uint32_t>(kMaxMatch, end - pos);
      if (ml >= kMinMatch) mf_.skip(buf, pos, ml, cfg_.nice_len, cfg_.depth);
    }
  }
  first_[pos - base_] = static_cast<uint32_t>(cache_.size());
  gathered_ = pos;
}

void OptimalEncoder::drop_before(uint32_t pos) {
  uint32_t k = first_[pos - base_];
  cache_.erase(cache_.begin(), cache_.begin() + k);
  for (uint32_t p = pos; p <= gathered_; ++p) first_[p - pos] = first_[p - base_] - k;
  base_ = pos;
}

void OptimalEncoder::parse(const uint8_t* buf, uint32_t a, uint32_t b, const CostModel& cm,
                           std::vector<uint32_t>& items) {
  // Forward relaxation: cost[j] is the cheapest way found to reach j, from[j]
  // the item that ends there. Each match relaxes a run of targets at once,
  // four lanes at a time without branches (plain SSE2 on x86-64).
  typedef int32_t v4 __attribute__((vector_size(16)));
  const uint32_t n = b - a;
  int32_t* cost = reinterpret_cast<int32_t*>(cost_.data());
  uint32_t* from = choice_.data();  // length | dist1 << 16; 0 = literal
  const uint32_t* first = first_.data() + (a - base_);
  const Match* cache = cache_.data();
  alignas(16) int32_t len_cost[kMaxMatch + 8];
  for (int l = 0; l <= kMaxMatch; ++l) len_cost[l] = static_cast<int32_t>(cm.len[l]);
  for (int l = kMaxMatch + 1; l < kMaxMatch + 8; ++l) len_cost[l] = 0;
  const int32_t kInf = 0x3FFFFFFF;
  cost[0] = 0;
  for (uint32_t j = 1; j <= n + 4; ++j) cost[j] = kInf;
  const v4 lane = {0, 1, 2, 3};
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t here = cost[i];
    int32_t lit = here + static_cast<int32_t>(cm.lit[buf[a + i]]);
    if (lit < cost[i + 1]) {
      cost[i + 1] = lit;
      from[i + 1] = 0;
    }
    const Match* m = cache + first[i];
    const Match* e = cache + first[i + 1];
    const int32_t limit = static_cast<int32_t>(n - i);
    int32_t len = kMinMatch;
    for (; m != e && len <= limit; ++m) {
      const int32_t top = std::min<int32_t>(m->len, limit);
      const v4 base = v4{} + (here + static_cast<int32_t>(cm.off[offset_symbol(m->dist1)]));
      const v4 tag = v4{} + static_cast<int32_t>(static_cast<uint32_t>(m->dist1) << 16);
      for (; len <= top; len += 4) {
        v4 lc, cur, fr;
        std::memcpy(&lc, len_cost + len, 16);
        std::memcpy(&cur, cost + i + len, 16);
        std::memcpy(&fr, from + i + len, 16);
        v4 l = lane + len;
        v4 t = base + lc;
        v4 better = (t < cur) & (l <= top);
        cur = (t & better) | (cur & ~better);
        fr = ((l | tag) & better) | (fr & ~better);
        std::memcpy(cost + i + len, &cur, 16);
        std::memcpy(from + i + len, &fr, 16);
      }
      len = top + 1;
    }
  }
  items.clear();
  for (uint32_t j = n; j > 0;) {
    uint32_t pick = from[j];
    uint32_t len = pick & 0xFFFF;
    if (len == 0) {
      items.push_back(literal_item(buf[a + j - 1]));
      --j;
    } else {
      items.push_back(match_item(len, pick >> 16));
      j -= len;
    }
  }
  std::reverse(items.begin(), items.end());
}

void OptimalEncoder::emit(BitWriter& bw, const std::vector<uint32_t>& items) {
  for (size_t done = 0; done < items.size();) {
    size_t n = std::min(items.size() - done, kMaxBlockCodes);
    write_block(bw, f_, items.data() + done, n);
    done += n;
  }
}

void OptimalEncoder::encode_optimal(const uint8_t* buf, uint32_t begin, uint32_t end,
                                    BitWriter& bw) {
  // Tables as large as this chunk needs (small files stay cheap).
  const size_t need = std::min(kSegment, end - begin) + 8;
  if (first_.size() < need) {
    first_.resize(need);
    cost_.resize(need);
    choice_.resize(need);
  }
  mf_.reset(end);
  for (uint32_t p = begin > f_.window() ? begin - f_.window() : 0; p < begin; ++p) {
    uint32_t ml = std::min<uint32_t>(kMaxMatch, end - p);
    if (ml >= kMinMatch) mf_.skip(buf, p, ml, cfg_.nice_len, cfg_.depth);
  }
  cache_.clear();
  cache_.reserve(std::min<size_t>(kCacheCap, 3 * size_t{end - begin}) + kMaxOffsetSyms);
  base_ = gathered_ = begin;
  first_[0] = 0;

  bool first_segment = true;
  BlockStats s;
  CostModel cm;
  for (uint32_t pending = begin; pending < end;) {
    drop_before(pending);
    gather(buf, gathered_, std::min(pending + kSegment, end), end);
    const uint32_t seg_end = gathered_;
    // A segment cut short by the cache carries nothing, so it always moves on.
    const bool carry = seg_end == pending + kSegment && seg_end < end;
    if (first_segment) {
      // Nothing is known yet: parse the start with rough costs to learn some.
      const uint32_t learn_end = std::min(seg_end, pending + kLearn);
      default_costs(f_, buf + pending, learn_end - pending, last_);
      parse(buf, pending, learn_end, last_, items_);
      stats_of(items_, s);
      costs_from_stats(f_, s, last_);
      first_segment = false;
    }
    parse(buf, pending, seg_end, last_, items_);

    splitter_.split(f_, items_.data(), items_.size(), 0, cfg_.cell, kSplitCodeLimit, ends_, stats_);
    uint32_t b = pending;
    for (size_t bi = 0, k = 0; bi < ends_.size(); ++bi) {
      const uint32_t a = pending;
      for (; k < ends_[bi]; ++k) b += item_length(items_[k]);
      if (bi + 1 == ends_.size() && carry && b - a <= kSegment / 2) break;  // carried
      s = stats_[bi];
      uint64_t best_bits = UINT64_MAX;
      for (int pass = 0; pass < std::max(cfg_.passes, 1); ++pass) {
        costs_from_stats(f_, s, cm);
        parse(buf, a, b, cm, block_items_);
        stats_of(block_items_, s);
        uint64_t bits = block_bits(f_, s);
        if (bits >= best_bits) break;  // settled
        best_bits = bits;
        best_items_.swap(block_items_);
      }
      // The default parse of these bytes, then a parse priced by its codes.
      auto offer = [&] {
        stats_of(block_items_, s);
        const uint64_t bits = block_bits(f_, s);
        if (bits >= best_bits) return;
        best_bits = bits;
        best_items_.swap(block_items_);
      };
      guard_part(buf, a, b, block_items_);
      offer();
      costs_from_stats(f_, s, cm);
      parse(buf, a, b, cm, block_items_);
      offer();
      emit(bw, best_items_);
      stats_of(best_items_, s);
      costs_from_stats(f_, s, last_);
      pending = b;
    }
  }
}

}  // namespace lha
