// Block splitting by dynamic programming; see encode_split.h.
#include "lha/encode/encode_split.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lha {

namespace {

// Offset symbol q is counted at kNumC + q, so a single array serves both alphabets.
constexpr int kSyms = kNumC + kMaxOffsetSyms;

// x * log2(x), to a few parts in 10^7: a table for small x; above it, the
// float's exponent and log2 of its mantissa interpolated between 1025
// table points.
struct XLogTables {
  static constexpr uint32_t kSmall = 1024;
  float small[kSmall];       // x * log2(x)
  // One point more than the 1024 steps, so that interpolation may read mant[hi + 1] when hi is
  // 1023.
  float mant[kSmall + 1];    // log2(1 + i / 1024)
  XLogTables() {
    // Set by hand because log2(0) is not finite; a count of zero must add nothing to the sums.
    small[0] = 0;
    for (uint32_t i = 1; i < kSmall; ++i) small[i] = static_cast<float>(i * std::log2(i));
    for (uint32_t i = 0; i <= kSmall; ++i)
      mant[i] = static_cast<float>(std::log2(1.0 + i / 1024.0));
  }
};
const XLogTables& xlog_tables() {
  static const XLogTables t;
  return t;
}

inline float xlog2x(const XLogTables& t, uint32_t x) {
  if (x < XLogTables::kSmall) return t.small[x];
  const float f = static_cast<float>(x);  // exact: counts stay below 2^24
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  // The top ten mantissa bits pick the table point, the low thirteen the place between it and the
  // next. For x = 1536, which is 1.5 * 2^10, the exponent gives 10, hi is 512 and lo is 0, so l =
  // 10 + log2(1.5).
  const uint32_t hi = (bits >> 13) & 1023, lo = bits & 8191;
  const float l = static_cast<float>(static_cast<int>(bits >> 23) - 127) + t.mant[hi] +
                  (t.mant[hi + 1] - t.mant[hi]) * (static_cast<float>(lo) * (1.0f / 8192));
  return f * l;
}

}  // namespace

void BlockSplitter::split(const LhFormat& f, const uint32_t* items, size_t n, size_t whole,
                          uint32_t cell, uint32_t code_limit, std::vector<size_t>& ends,
                          std::vector<BlockStats>& stats) {
  // Sum the items per cell, keeping the nonzero counts.
  counts_.clear();
  first_.clear();
  mid_.clear();
  codes_.clear();
  matches_.clear();
  extra_.clear();
  item_end_.clear();
  uint32_t dense[kSyms] = {};
  size_t k = 0;
  for (uint32_t pos = 0; k < n;) {
    // The next multiple of cell above pos: with pos 10 and cell 8, 10 - 2 + 8 = 16. A match that
    // crosses the edge counts wholly in the cell where it starts, and the next cell is worked out
    // from where the match ended, so no cell is empty.
    const uint32_t cell_end = pos - pos % cell + cell;
    const size_t start = k;
    while (k < n && (pos < cell_end || k < whole)) {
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
    // Counts are zeroed as they are read, which leaves dense clean for the next cell.
    for (int s = 0; s < kNumC; ++s)
      if (dense[s]) {
        counts_.push_back(Count{static_cast<uint16_t>(s), static_cast<uint16_t>(dense[s])});
        dense[s] = 0;
      }
    mid_.push_back(static_cast<uint32_t>(counts_.size()));
    uint32_t matches = 0;
    double extra = 0;
    for (int q = 0; q < kMaxOffsetSyms; ++q)
      if (uint32_t c = dense[kNumC + q]) {
        counts_.push_back(Count{static_cast<uint16_t>(kNumC + q), static_cast<uint16_t>(c)});
        matches += c;
        extra += static_cast<double>(c) * offset_extra_bits(q);
        dense[kNumC + q] = 0;
      }
    matches_.push_back(matches);
    extra_.push_back(extra);
  }
  const size_t cells = codes_.size();
  first_.push_back(static_cast<uint32_t>(counts_.size()));

  // best_[j]: the least estimated size of cells [0, j); from_[j]: where the
  // last block of it starts. Blocks [i, j) grow leftwards one cell at a time.
  best_.assign(cells + 1, 0.0);
  from_.assign(cells + 1, 0);
  const double table_price = 110.0 + 3.0 * f.np;
  const XLogTables& t = xlog_tables();
  uint32_t cnt[kSyms] = {};
  for (size_t j = 1; j <= cells; ++j) {
    double sum_c = 0, sum_p = 0, extra = 0;
    uint32_t used = 0, tc = 0, tp = 0;
    size_t lo = j;
    best_[j] = -1;
    for (size_t i = j; i-- > 0;) {
      tc += codes_[i];
      // A cell is never divided, so the block's last cell is taken even if it alone is above
      // code_limit; every j thus has at least one start. The break comes before lo moves, as this
      // cell's counts were not added.
      if (tc > code_limit && i + 1 < j) break;
      lo = i;
      for (uint32_t e = first_[i]; e < mid_[i]; ++e) {
        const Count c = counts_[e];
        const uint32_t was = cnt[c.sym];
        cnt[c.sym] = was + c.n;
        // Swaps the symbol's old n * log2(n) term for its new one, so the sum stays current
        // without a pass over the alphabet.
        sum_c += xlog2x(t, was + c.n) - xlog2x(t, was);
        used += was == 0;
      }
      for (uint32_t e = mid_[i]; e < first_[i + 1]; ++e) {
        const Count c = counts_[e];
        const uint32_t was = cnt[c.sym];
        cnt[c.sym] = was + c.n;
        sum_p += xlog2x(t, was + c.n) - xlog2x(t, was);
      }
      tp += matches_[i];
      extra += extra_[i];
      // Entropy in bits is N * log2(N) less the sum of n * log2(n): counts 3 and 1 give 8 - 4.75,
      // about 3.25 bits.
      const double est =
          xlog2x(t, tc) - sum_c + xlog2x(t, tp) - sum_p + extra + table_price + 4.0 * used;
      const double total = best_[i] + est;
      // A negative best_[j] means no start tried yet. On a tie the later start, met first, stays.
      if (best_[j] < 0 || total < best_[j]) {
        best_[j] = total;
        from_[j] = static_cast<uint32_t>(i);
      }
    }
    // Undoes just the cells added for this j, so cnt is all zero before the next.
    for (size_t c = lo; c < j; ++c)
      for (uint32_t e = first_[c]; e < first_[c + 1]; ++e) cnt[counts_[e].sym] = 0;
  }

  std::vector<uint32_t> cuts;
  // Each from_[j] is below j, so the walk back reaches 0; with no items there are no cuts and both
  // results stay empty.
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
