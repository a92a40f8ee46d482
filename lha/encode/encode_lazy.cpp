// Lazy matching priced by bit costs; see encode_lazy.h.
#include "lha/encode/encode_lazy.h"

#include <algorithm>

namespace lha {

namespace {

constexpr uint32_t kSegment = 64 * 1024;  // parsed with one cost model
constexpr uint32_t kCodeLimit = 65535;
// A match is put off by a byte only for one worth this much more (in
// 1/kCostScale bits), by two bytes only for one worth kSkip2Margin more: a
// later start tends to leave a worse match after it. Two-byte deferral pays
// on text (0.5-0.7 % smaller at -lh5- and -lh7-) and is neutral on code at
// this margin.
constexpr int32_t kDeferMargin = 16;
constexpr int32_t kSkip2Margin = 96;

}  // namespace

LazyEncoder::LazyEncoder(const LhFormat& f, const LazyConfig& c)
    : f_(f), cfg_(c), mf_(f.window(), 0), found_(c.depth + 2) {}

LazyEncoder::Pick LazyEncoder::find(const uint8_t* buf, uint32_t pos, uint32_t end) {
  const uint32_t max_len = std::min<uint32_t>(kMaxMatch, end - pos);
  Pick best{Match{0, 0}, 0};
  if (max_len < kMinMatch) return best;
  const uint32_t n = mf_.find(buf, pos, max_len, cfg_.nice_len, cfg_.depth, found_.data());
  const uint32_t* ls = lit_sum_.data() - lit_base_;
  for (uint32_t k = 0; k < n; ++k) {
    const Match m = found_[k];
    const int32_t gain = static_cast<int32_t>(ls[pos + m.len] - ls[pos]) -
                         static_cast<int32_t>(cm_.len[m.len] + cm_.off[offset_symbol(m.dist1)]);
    if (gain > best.gain) best = Pick{m, gain};
  }
  return best;
}

uint32_t LazyEncoder::parse(const uint8_t* buf, uint32_t a, uint32_t b, uint32_t end) {
  // Literal costs summed, for every position a match may reach.
  const uint32_t lim = std::min(end, b + kMaxMatch + 1);
  lit_sum_.resize(lim - a + 1);
  lit_base_ = a;
  lit_sum_[0] = 0;
  for (uint32_t p = a; p < lim; ++p) lit_sum_[p - a + 1] = lit_sum_[p - a] + cm_.lit[buf[p]];

  // The i + 1 and i + 2 searches insert those positions; a deferral moves
  // on to a searched position, so nothing is inserted twice.
  uint32_t i = a;
  Pick cur = find(buf, i, end);
  while (i < b) {
    if (cur.gain <= 0) {
      items_.push_back(literal_item(buf[i]));
      if (++i < b) cur = find(buf, i, end);
      continue;
    }
    uint32_t next_insert = i + 1;
    if (cur.m.len < cfg_.nice_len && i + 1 < b) {
      const Pick next = find(buf, i + 1, end);
      if (next.gain > cur.gain + kDeferMargin) {
        items_.push_back(literal_item(buf[i]));
        ++i;
        cur = next;
        continue;
      }
      next_insert = i + 2;
      if (i + 2 < b) {
        const Pick after = find(buf, i + 2, end);
        next_insert = i + 3;
        if (after.gain > cur.gain + kSkip2Margin) {
          items_.push_back(literal_item(buf[i]));
          items_.push_back(literal_item(buf[i + 1]));
          i += 2;
          cur = after;
          continue;
        }
      }
    }
    items_.push_back(match_item(cur.m.len, cur.m.dist1));
    const uint32_t stop = i + cur.m.len;
    for (uint32_t p = next_insert; p < stop; ++p)
      if (end - p >= 4) mf_.insert(buf, p);
    i = stop;
    if (i < b) cur = find(buf, i, end);
  }
  return i;
}

void LazyEncoder::encode_chunk(const uint8_t* buf, uint32_t begin, uint32_t end,
                               BitWriter& bw) {
  run(buf, begin, end, bw, nullptr);
}

void LazyEncoder::encode_chunk(const uint8_t* buf, uint32_t begin, uint32_t end, BitWriter& bw,
                               std::vector<Placed>& matches) {
  run(buf, begin, end, bw, &matches);
}

void LazyEncoder::run(const uint8_t* buf, uint32_t begin, uint32_t end, BitWriter& bw,
                      std::vector<Placed>* matches) {
  if (begin >= end) return;
  mf_.reset(end);
  for (uint32_t p = begin > f_.window() ? begin - f_.window() : 0; p < begin; ++p)
    if (end - p >= 4) mf_.insert(buf, p);
  default_costs(f_, buf + begin, std::min(end - begin, kSegment), cm_);
  items_.clear();
  size_t carried = 0;
  uint32_t at = begin;  // where the next item written starts
  for (uint32_t a = begin; a < end;) {
    a = parse(buf, a, std::min(a + kSegment, end), end);
    splitter_.split(f_, items_.data(), items_.size(), carried, cfg_.cell, kCodeLimit, ends_,
                    stats_);
    // The last block goes on with the next segment unless this is the end.
    const size_t emit = a < end ? ends_.size() - 1 : ends_.size();
    size_t done = 0;
    for (size_t k = 0; k < emit; ++k) {
      write_block(bw, f_, items_.data() + done, ends_[k] - done);
      done = ends_[k];
    }
    if (matches)
      for (size_t k = 0; k < done; ++k) {
        const uint32_t sym = item_symbol(items_[k]);
        if (sym >= 256) {
          matches->push_back(Placed{at, items_[k]});
          at += sym - 256 + kMinMatch;
        } else {
          ++at;
        }
      }
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(done));
    carried = items_.size();
    costs_from_stats(f_, stats_.back(), cm_);
  }
}

}  // namespace lha
