// Match finders shared by the -lh5-/-lh6-/-lh7- encoders.
//
// The LH windows are small (8..64 KiB), so both finders index every position
// and keep per-position links in a ring of twice the window:
//  - BtMatchFinder: for three-byte matches only the nearest is worth its
//    offset bits, so one table keeps the last position of each 3-byte hash;
//    longer ones come from a binary tree per 4-byte hash, ordered by the
//    bytes that follow. A search walks one root-to-leaf path, reports
//    matches of rising length (each the nearest of its length on the path)
//    and re-roots the tree at the new position as it goes: every useful
//    (length, distance) pair for the cost of one descent. For the optimal
//    parser.
//  - HcMatchFinder: hash chains on 3 bytes, newest first, the longest match;
//    cheap to update, for the fast level.
//  - Hc4MatchFinder: the nearest 3-byte match as above, then chains on 4
//    bytes reporting every longer match met; fewer dead links than 3-byte
//    chains, and the shorter, nearer matches let the default level weigh
//    offset bits against length.
// Positions are indices into the caller's buffer, below 2^31; the buffer
// holds one chunk and its history, so nothing ever slides. reset(span) makes
// a finder ready for positions below span, with tables sized to what it can
// see (the window, or span when that is less): a small file's search pays for
// tables of its size, not of the window's. The caller
// guarantees 8 readable bytes past every max_len it passes (word compares
// look ahead, little-endian; results are clamped).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lha {

struct Match {
  uint16_t len;
  uint16_t dist1;  // distance - 1, the value the LH format codes
};

namespace mf {

constexpr uint32_t kNil = 0x80000000u;  // far from every position: fails every window test

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline uint32_t hash3(const uint8_t* p, int shift) {
  return ((load32(p) & 0xFFFFFFu) * 0x9E3779B1u) >> shift;
}
inline uint32_t hash4(const uint8_t* p, int shift) { return (load32(p) * 0x9E3779B1u) >> shift; }
// Table bits for a window: a few heads per position, fewer for the wide
// windows so the tables stay in cache.
inline int table_bits(uint32_t max_dist) {
  int bits = 10;
  while (bits < 16 && (1u << (bits - 2)) <= max_dist) ++bits;
  return bits;
}
// Length of the common prefix of a and b, from `len` up to `max`.
inline uint32_t extend(const uint8_t* a, const uint8_t* b, uint32_t len, uint32_t max) {
  while (len < max) {
    uint64_t x = load64(a + len) ^ load64(b + len);
    if (x != 0) {
      len += static_cast<uint32_t>(__builtin_ctzll(x)) >> 3;  // little-endian: first differing byte
      return len < max ? len : max;
    }
    len += 8;
  }
  return max;
}
inline uint32_t ring_size(uint32_t max_dist) {
  uint32_t r = 1;
  while (r <= max_dist) r <<= 1;
  return r;
}

// What a finder's tables must cover: distances up to max_dist, positions
// below span. Sets mask and shift; returns the number of hash heads.
inline size_t size_tables(uint32_t max_dist, uint32_t span, uint32_t& mask, int& shift) {
  const uint32_t reach = std::min(max_dist, span);
  mask = ring_size(reach) - 1;
  shift = 32 - table_bits(reach);
  return size_t{1} << (32 - shift);
}

}  // namespace mf

class BtMatchFinder {
 public:
  explicit BtMatchFinder(uint32_t max_dist, uint32_t span = 0x7FFFFFFF) : max_dist_(max_dist) {
    reset(span);
  }

  // Empties the finder for positions below span (assign keeps the memory).
  void reset(uint32_t span) {
    const size_t heads = mf::size_tables(max_dist_, span, mask_, shift_);
    head3_.assign(heads, mf::kNil);
    head_.assign(heads, mf::kNil);
    child_.assign(2 * (size_t{mask_} + 1), mf::kNil);
  }

  // Inserts pos and writes the matches found there, each longer than the
  // one before, to out (room for `depth` entries); returns their number.
  // Needs max_len >= 3.
  uint32_t find(const uint8_t* buf, uint32_t pos, uint32_t max_len, uint32_t nice_len,
                uint32_t depth, Match* out) {
    return advance<true>(buf, pos, max_len, nice_len, depth, out);
  }
  // Inserts pos without reporting matches (positions inside a long match).
  void skip(const uint8_t* buf, uint32_t pos, uint32_t max_len, uint32_t nice_len,
            uint32_t depth) {
    advance<false>(buf, pos, max_len, nice_len, depth, nullptr);
  }

 private:
  template <bool kReport>
  uint32_t advance(const uint8_t* buf, uint32_t pos, uint32_t max_len, uint32_t nice_len,
                   uint32_t depth, Match* out) {
    if (nice_len > max_len) nice_len = max_len;
    const uint8_t* cur = buf + pos;
    uint32_t best = 2, found = 0;
    // Three-byte matches: only the nearest is worth anything.
    __builtin_prefetch(&head3_[mf::hash3(cur + 1, shift_)]);  // the next call's heads
    __builtin_prefetch(&head_[mf::hash4(cur + 1, shift_)]);
    uint32_t& near = head3_[mf::hash3(cur, shift_)];
    uint32_t cand3 = near;
    near = pos;
    if (kReport && pos - cand3 <= max_dist_ &&
        (mf::load32(buf + cand3) ^ mf::load32(cur)) << 8 == 0) {
      best = 3;
      out[found++] = Match{3, static_cast<uint16_t>(pos - cand3 - 1)};
    }
    if (max_len < 4) return found;
    uint32_t& root = head_[mf::hash4(cur, shift_)];
    uint32_t node = root;
    root = pos;
    // Nodes that sort below pos hang on the right link of the last smaller
    // node seen (starting with pos's own left link), larger ones likewise.
    uint32_t* lower = &child_[2 * (pos & mask_)];
    uint32_t* upper = lower + 1;
    uint32_t lower_len = 0, upper_len = 0;  // bytes known to match the bounds
    while (pos - node <= max_dist_ && depth-- != 0) {
      const uint8_t* cand = buf + node;
      uint32_t len = lower_len < upper_len ? lower_len : upper_len;
      len = mf::extend(cur, cand, len, max_len);
      uint32_t* links = &child_[2 * (node & mask_)];
      if (len > best) {
        best = len;
        if (kReport) out[found++] = Match{static_cast<uint16_t>(len), static_cast<uint16_t>(pos - node - 1)};
        if (len >= nice_len) {
          // Equal as far as we look: pos takes node's place in the tree.
          *lower = links[0];
          *upper = links[1];
          return found;
        }
      }
      if (cand[len] < cur[len]) {
        *lower = node;
        lower = &links[1];
        node = *lower;
        lower_len = len;
      } else {
        *upper = node;
        upper = &links[0];
        node = *upper;
        upper_len = len;
      }
    }
    *lower = mf::kNil;
    *upper = mf::kNil;
    return found;
  }

  uint32_t max_dist_, mask_ = 0;
  int shift_ = 0;
  std::vector<uint32_t> head3_, head_, child_;
};

class HcMatchFinder {
 public:
  explicit HcMatchFinder(uint32_t max_dist, uint32_t span = 0x7FFFFFFF) : max_dist_(max_dist) {
    reset(span);
  }

  void reset(uint32_t span) {
    head_.assign(mf::size_tables(max_dist_, span, mask_, shift_), mf::kNil);
    prev_.assign(size_t{mask_} + 1, mf::kNil);
  }

  void insert(const uint8_t* buf, uint32_t pos) {
    uint32_t& h = head_[mf::hash3(buf + pos, shift_)];
    prev_[pos & mask_] = h;
    h = pos;
  }

  // Longest match at pos of at least min_len (0 if none), inserting pos.
  // Needs max_len >= 3.
  Match longest(const uint8_t* buf, uint32_t pos, uint32_t max_len, uint32_t nice_len,
                uint32_t depth, uint32_t min_len = 3) {
    if (nice_len > max_len) nice_len = max_len;
    const uint8_t* cur = buf + pos;
    uint32_t& h = head_[mf::hash3(cur, shift_)];
    uint32_t node = h;
    prev_[pos & mask_] = node;
    h = pos;
    Match best{0, 0};
    uint32_t best_len = min_len - 1;
    while (pos - node <= max_dist_ && depth-- != 0) {
      const uint8_t* cand = buf + node;
      // Cheap reject: the byte that would make this match longer must agree.
      if (cand[best_len] == cur[best_len] && mf::load32(cand) << 8 == mf::load32(cur) << 8) {
        uint32_t len = mf::extend(cur, cand, 0, max_len);
        if (len > best_len) {
          best_len = len;
          best = Match{static_cast<uint16_t>(len), static_cast<uint16_t>(pos - node - 1)};
          if (len >= nice_len) break;
        }
      }
      node = prev_[node & mask_];
    }
    return best;
  }

 private:
  uint32_t max_dist_, mask_ = 0;
  int shift_ = 0;
  std::vector<uint32_t> head_, prev_;
};

class Hc4MatchFinder {
 public:
  explicit Hc4MatchFinder(uint32_t max_dist, uint32_t span = 0x7FFFFFFF) : max_dist_(max_dist) {
    reset(span);
  }

  void reset(uint32_t span) {
    const size_t heads = mf::size_tables(max_dist_, span, mask_, shift_);
    head3_.assign(heads, mf::kNil);
    head_.assign(heads, mf::kNil);
    prev_.assign(size_t{mask_} + 1, mf::kNil);
  }

  // Needs 4 bytes at pos.
  void insert(const uint8_t* buf, uint32_t pos) {
    head3_[mf::hash3(buf + pos, shift_)] = pos;
    uint32_t& h = head_[mf::hash4(buf + pos, shift_)];
    prev_[pos & mask_] = h;
    h = pos;
  }

  // Inserts pos and writes the matches found there, each longer than the
  // one before, to out (room for depth + 1); returns their number. Needs
  // max_len >= 3.
  uint32_t find(const uint8_t* buf, uint32_t pos, uint32_t max_len, uint32_t nice_len,
                uint32_t depth, Match* out) {
    if (nice_len > max_len) nice_len = max_len;
    const uint8_t* cur = buf + pos;
    uint32_t best = 2, found = 0;
    uint32_t& near = head3_[mf::hash3(cur, shift_)];
    const uint32_t cand3 = near;
    near = pos;
    if (pos - cand3 <= max_dist_ && (mf::load32(buf + cand3) ^ mf::load32(cur)) << 8 == 0) {
      best = 3;
      out[found++] = Match{3, static_cast<uint16_t>(pos - cand3 - 1)};
    }
    if (max_len < 4) return found;
    uint32_t& h = head_[mf::hash4(cur, shift_)];
    uint32_t node = h;
    prev_[pos & mask_] = node;
    h = pos;
    const uint32_t first4 = mf::load32(cur);
    while (pos - node <= max_dist_ && depth-- != 0) {
      const uint8_t* cand = buf + node;
      // Cheap reject: the byte that would make this match longer must agree.
      if (cand[best] == cur[best] && mf::load32(cand) == first4) {
        uint32_t len = mf::extend(cur, cand, 4, max_len);
        if (len > best) {
          best = len;
          out[found++] = Match{static_cast<uint16_t>(len), static_cast<uint16_t>(pos - node - 1)};
          if (len >= nice_len) break;
        }
      }
      node = prev_[node & mask_];
    }
    return found;
  }

 private:
  uint32_t max_dist_, mask_ = 0;
  int shift_ = 0;
  std::vector<uint32_t> head3_, head_, prev_;
};

}  // namespace lha
