// Block layout of the LH static-Huffman family: table planning (shared by
// the writer and the exact size estimate, so the two cannot drift apart),
// the writer itself, and the cost models the parsers use.
#include "lha/encode/encode_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lha/encode/huffman_encode.h"

namespace lha {

void BlockStats::clear() { std::memset(this, 0, sizeof *this); }

namespace {

constexpr int kTBit = 5, kCBit = 9;
constexpr int kSkipAfter = 3;  // the pt table has a 2-bit zero skip after its third length

template <int N>
struct Code {
  uint8_t len[N];
  uint16_t code[N];
  int used;     // symbols with a nonzero count
  int single;   // the symbol stored when used <= 1
  int count;    // lengths written: last nonzero + 1
  void build(const uint32_t* freq, int n) {
    used = build_code_lengths(freq, n, kMaxCodeLen, len);
    build_codes(len, n, code);
    single = 0;
    for (int i = 0; i < n; ++i)
      if (freq[i]) single = i;
    count = 0;
    for (int i = n; i > 0; --i)
      if (len[i - 1]) {
        count = i;
        break;
      }
  }
};

// Lengths of the literal/length code as pt symbols: 0 = one zero, 1 = 3..18
// zeros (4 bits), 2 = 20..531 zeros (9 bits), k >= 3 = length k-2.
struct Plan {
  Code<kNumC> c;
  Code<kMaxOffsetSyms> p;
  Code<kNumT> t;
  uint16_t tok[2 * kNumC];  // symbol | extra << 5
  int ntok;
};

void add_token(Plan& pl, uint32_t* tfreq, int sym, int extra) {
  pl.tok[pl.ntok++] = static_cast<uint16_t>(sym | extra << 5);
  ++tfreq[sym];
}

// libarchive (bsdtar) rejects some valid tables: a literal/length table in
// its one-symbol form, and pt tables of one symbol or of fewer than five
// lengths. Such tables get an unused stand-in symbol, from `from` on, so
// every reader takes them; it costs a bit only in blocks that are tiny or
// one byte value over and over. (The offset table's one-symbol form is fine.)
void add_stand_in(uint32_t* freq, int n, int from) {
  int used = 0, last = 0;
  for (int i = 0; i < n; ++i)
    if (freq[i]) ++used, last = i;
  if (used >= 2 && last >= from) return;
  int d = from;
  while (freq[d]) ++d;
  freq[d] = 1;
}

void plan_block(const LhFormat& f, const BlockStats& s, Plan& pl) {
  uint32_t c_freq[kNumC];
  std::memcpy(c_freq, s.c, sizeof c_freq);
  add_stand_in(c_freq, kNumC, 0);
  pl.c.build(c_freq, kNumC);
  pl.p.build(s.p, f.np);
  pl.ntok = 0;
  uint32_t tfreq[kNumT] = {};
  for (int i = 0; i < pl.c.count;) {
    if (pl.c.len[i]) {
      add_token(pl, tfreq, pl.c.len[i] + 2, 0);
      ++i;
      continue;
    }
    int run = 0;
    while (i < pl.c.count && pl.c.len[i] == 0) ++run, ++i;
    if (run == 19) {
      add_token(pl, tfreq, 0, 0);
      run = 18;
    }
    if (run >= 20) {
      add_token(pl, tfreq, 2, run - 20);
    } else if (run >= 3) {
      add_token(pl, tfreq, 1, run - 3);
    } else {
      while (run--) add_token(pl, tfreq, 0, 0);
    }
  }
  add_stand_in(tfreq, kNumT, 4);
  pl.t.build(tfreq, kNumT);
}

int len3_bits(int len) { return len < 7 ? 3 : 3 + (len - 7) + 1; }
void put_len3(BitWriter& bw, int len) {
  if (len < 7) {
    bw.put(static_cast<uint32_t>(len), 3);
  } else {
    bw.put(7, 3);
    int ones = len - 7;  // unary: that many 1s, then a 0
    bw.put(((1u << ones) - 1) << 1, ones + 1);
  }
}
int token_extra_bits(int sym) { return sym == 1 ? 4 : sym == 2 ? kCBit : 0; }
// Zero lengths the pt table skips after its third length (at most 3).
int pt_skip(const Plan& pl) {
  int k = 0;
  while (k < 3 && kSkipAfter + k < pl.t.count && pl.t.len[kSkipAfter + k] == 0) ++k;
  return k;
}

uint64_t header_bits(const LhFormat& f, const Plan& pl) {
  uint64_t bits = 16 + kTBit;
  for (int i = 0; i < pl.t.count; ++i) {
    bits += len3_bits(pl.t.len[i]);
    if (i + 1 == kSkipAfter) {
      bits += 2;
      i += pt_skip(pl);
    }
  }
  bits += kCBit;
  for (int i = 0; i < pl.ntok; ++i) {
    int sym = pl.tok[i] & 31;
    bits += pl.t.len[sym] + token_extra_bits(sym);
  }
  bits += f.pbit;
  if (pl.p.used < 2) {
    bits += f.pbit;
  } else {
    for (int i = 0; i < pl.p.count; ++i) bits += len3_bits(pl.p.len[i]);
  }
  return bits;
}

void write_tables(BitWriter& bw, const LhFormat& f, const Plan& pl) {
  bw.put(static_cast<uint32_t>(pl.t.count), kTBit);
  for (int i = 0; i < pl.t.count; ++i) {
    put_len3(bw, pl.t.len[i]);
    if (i + 1 == kSkipAfter) {
      int k = pt_skip(pl);
      bw.put(static_cast<uint32_t>(k), 2);
      i += k;
    }
  }
  bw.put(static_cast<uint32_t>(pl.c.count), kCBit);
  for (int i = 0; i < pl.ntok; ++i) {
    int sym = pl.tok[i] & 31, extra = pl.tok[i] >> 5;
    bw.put(pl.t.code[sym], pl.t.len[sym]);
    if (int eb = token_extra_bits(sym)) bw.put(static_cast<uint32_t>(extra), eb);
  }
  if (pl.p.used < 2) {
    bw.put(0, f.pbit);
    bw.put(static_cast<uint32_t>(pl.p.single), f.pbit);
  } else {
    bw.put(static_cast<uint32_t>(pl.p.count), f.pbit);
    for (int i = 0; i < pl.p.count; ++i) put_len3(bw, pl.p.len[i]);
  }
}

}  // namespace

void write_block(BitWriter& bw, const LhFormat& f, const uint32_t* items, size_t n) {
  BlockStats s;
  s.clear();
  for (size_t i = 0; i < n; ++i) s.add(items[i]);
  Plan pl;
  plan_block(f, s, pl);
  bw.put(static_cast<uint32_t>(n), 16);
  write_tables(bw, f, pl);
  for (size_t i = 0; i < n; ++i) {
    uint32_t sym = item_symbol(items[i]);
    bw.put(pl.c.code[sym], pl.c.len[sym]);
    if (sym >= 256) {
      uint32_t d = item_dist1(items[i]);
      int q = offset_symbol(d);
      bw.put(pl.p.code[q], pl.p.len[q]);
      if (q > 1) bw.put(d & ((1u << (q - 1)) - 1), q - 1);
    }
  }
}

uint64_t block_bits(const LhFormat& f, const BlockStats& s) {
  Plan pl;
  plan_block(f, s, pl);
  uint64_t bits = header_bits(f, pl);
  for (int i = 0; i < kNumC; ++i) bits += static_cast<uint64_t>(s.c[i]) * pl.c.len[i];
  for (int i = 0; i < f.np; ++i)
    bits += static_cast<uint64_t>(s.p[i]) * (pl.p.len[i] + offset_extra_bits(i));
  return bits;
}

void costs_from_stats(const LhFormat& f, const BlockStats& s, CostModel& m) {
  uint8_t clen[kNumC], plen[kMaxOffsetSyms];
  build_code_lengths(s.c, kNumC, kMaxCodeLen, clen);
  build_code_lengths(s.p, f.np, kMaxCodeLen, plen);
  int cmax = *std::max_element(clen, clen + kNumC);
  int pmax = *std::max_element(plen, plen + f.np);
  uint32_t ptotal = 0;
  for (int q = 0; q < f.np; ++q) ptotal += s.p[q];
  // A used symbol costs the mean of its code length and its entropy: the
  // code length is what this code charges, the entropy says where the code
  // would move if the parse shifted; the mix beats either alone by about
  // 0.05-0.1 % on text and binaries.
  auto cost = [](uint32_t count, uint32_t total, int len, int missing) {
    if (!count) return static_cast<uint32_t>(missing) * kCostScale;
    double bits = 0.5 * (len - std::log2(static_cast<double>(count) / total));
    return static_cast<uint32_t>(std::lround(bits * kCostScale));
  };
  for (int i = 0; i < 256; ++i) m.lit[i] = cost(s.c[i], s.codes, clen[i], cmax + 1);
  m.len[0] = m.len[1] = m.len[2] = 0;
  for (int l = kMinMatch; l <= kMaxMatch; ++l) {
    int sym = 256 + l - kMinMatch;
    m.len[l] = cost(s.c[sym], s.codes, clen[sym], cmax + 1);
  }
  for (int q = 0; q < kMaxOffsetSyms; ++q)
    m.off[q] = (q < f.np ? cost(s.p[q], ptotal, plen[q], pmax + 1) : 32 * kCostScale) +
               static_cast<uint32_t>(offset_extra_bits(q)) * kCostScale;
}

void default_costs(const LhFormat& f, const uint8_t* sample, size_t n, CostModel& m) {
  uint32_t hist[256] = {};
  for (size_t i = 0; i < n; ++i) ++hist[sample[i]];
  for (int b = 0; b < 256; ++b) {
    double bits = -std::log2((hist[b] + 0.5) / (static_cast<double>(n) + 128.0));
    m.lit[b] = static_cast<uint32_t>(std::clamp(bits, 2.0, 14.0) * kCostScale);
  }
  m.len[0] = m.len[1] = m.len[2] = 0;
  for (int l = kMinMatch; l <= kMaxMatch; ++l)
    m.len[l] = static_cast<uint32_t>(std::min(5.0 + 1.5 * std::log2(l - 2.0), 15.0) * kCostScale);
  for (int q = 0; q < kMaxOffsetSyms; ++q)
    m.off[q] = static_cast<uint32_t>(((q < f.np ? 3.5 : 32.0) + offset_extra_bits(q)) * kCostScale);
}

}  // namespace lha
