// Block splitting by dynamic programming; see encode_split.h.
#include "lha/encode_split.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lha {

namespace {

constexpr int kSyms = kNumC + kMaxOffsetSyms;
constexpr uint32_t kLogTable = 4096;

// x * log2(x): a table below kLogTable, above it log2 interpolated between
// table entries (off by less than 1e-7 bits a symbol).
double xlog2x(uint32_t x) {
  static const std::array<float, kLogTable + 1> log2_of = [] {
    std::array<float, kLogTable + 1> t{};
    for (uint32_t i = 1; i <= kLogTable; ++i) t[i] = static_cast<float>(std::log2(i));
    return t;
  }();
  if (x < kLogTable) return static_cast<double>(x) * log2_of[x];
  int shift = 20 - __builtin_clz(x);  // x >> shift is in [2048, 4096)
  uint32_t hi = x >> shift;
  double frac = static_cast<double>(x & ((1u << shift) - 1)) / static_cast<double>(1u << shift);
  double l = shift + log2_of[hi] + (log2_of[hi + 1] - log2_of[hi]) * frac;
  return static_cast<double>(x) * l;
}

}  // namespace

void BlockSplitter::split(const LhFormat& f, const uint32_t* items, size_t n, uint32_t cell,
                          uint32_t code_limit, std::vector<size_t>& ends,
                          std::vector<BlockStats>& stats) {
  // Sum the items per cell, keeping the nonzero counts.
  counts_.clear();
  first_.clear();
  codes_.clear();
  item_end_.clear();
  uint32_t dense[kSyms] = {};
  size_t k = 0;
  for (uint32_t pos = 0; k < n;) {
    const uint32_t cell_end = pos - pos % cell + cell;
    const size_t start = k;
    while (k < n && pos < cell_end) {
      uint32_t s = item_symbol(items[k]);
      ++dense[s];
      if (s >= 256) {
        ++dense[kNumC + offset_symbol(item_dist1(items[k]))];
        pos += s - 256 + kMinMatch;
      } else {
        ++pos;
      }
      ++k;
    }
    first_.push_back(static_cast<uint32_t>(counts_.size()));
    codes_.push_back(static_cast<uint32_t>(k - start));
    item_end_.push_back(k);
    for (int s = 0; s < kSyms; ++s)
      if (dense[s]) {
        counts_.push_back(Count{static_cast<uint16_t>(s), dense[s]});
        dense[s] = 0;
      }
  }
  const size_t cells = codes_.size();
  first_.push_back(static_cast<uint32_t>(counts_.size()));

  // best_[j]: the least estimated size of cells [0, j); from_[j]: where the
  // last block of it starts. Blocks [i, j) grow leftwards one cell at a time.
  best_.assign(cells + 1, 0.0);
  from_.assign(cells + 1, 0);
  const double table_price = 110.0 + 3.0 * f.np;
  uint32_t cnt[kSyms] = {};
  for (size_t j = 1; j <= cells; ++j) {
    double sum_c = 0, sum_p = 0, extra = 0;
    uint32_t used = 0, tc = 0, tp = 0;
    size_t lo = j;
    best_[j] = -1;
    for (size_t i = j; i-- > 0;) {
      tc += codes_[i];
      if (tc > code_limit && i + 1 < j) break;
      lo = i;
      for (uint32_t e = first_[i]; e < first_[i + 1]; ++e) {
        const Count c = counts_[e];
        const uint32_t was = cnt[c.sym], now = was + c.n;
        cnt[c.sym] = now;
        const double d = xlog2x(now) - xlog2x(was);
        if (c.sym < kNumC) {
          sum_c += d;
          used += was == 0;
        } else {
          sum_p += d;
          tp += c.n;
          extra += static_cast<double>(c.n) * offset_extra_bits(c.sym - kNumC);
        }
      }
      const double est = xlog2x(tc) - sum_c + xlog2x(tp) - sum_p + extra + table_price + 4.0 * used;
      const double total = best_[i] + est;
      if (best_[j] < 0 || total < best_[j]) {
        best_[j] = total;
        from_[j] = static_cast<uint32_t>(i);
      }
    }
    for (size_t c = lo; c < j; ++c)
      for (uint32_t e = first_[c]; e < first_[c + 1]; ++e) cnt[counts_[e].sym] = 0;
  }

  std::vector<uint32_t> cuts;
  for (size_t j = cells; j > 0; j = from_[j]) cuts.push_back(static_cast<uint32_t>(j));
  std::reverse(cuts.begin(), cuts.end());
  ends.clear();
  stats.clear();
  uint32_t prev = 0;
  for (uint32_t j : cuts) {
    BlockStats s;
    s.clear();
    for (uint32_t e = first_[prev]; e < first_[j]; ++e) {
      const Count c = counts_[e];
      if (c.sym < kNumC) {
        s.c[c.sym] += c.n;
      } else {
        s.p[c.sym - kNumC] += c.n;
      }
    }
    for (uint32_t c = prev; c < j; ++c) s.codes += codes_[c];
    stats.push_back(s);
    ends.push_back(item_end_[j - 1]);
    prev = j;
  }
}

}  // namespace lha
