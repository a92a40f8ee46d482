// Package-merge over the used symbols sorted by weight: level j's list is the
// leaves merged with pairs ("packages") of level j-1's list; the first 2m-2
// items of the top list pick the code, and a leaf's length is the number of
// levels at which it is among the picked items. Only the leaf flags of each
// level are kept, so the walk back down needs no package bookkeeping.
#include "lha/encode/huffman_encode.h"

#include <algorithm>
#include <cstring>

namespace lha {

int build_code_lengths(const uint32_t* freq, int n, int max_len, uint8_t* len) {
  std::memset(len, 0, static_cast<size_t>(n));
  max_len = std::clamp(max_len, 1, kMaxCodeLen);
  uint32_t key[1024];  // weight order, ties by symbol, via a stable sort
  int m = 0;
  for (int i = 0; i < n; ++i)
    if (freq[i] != 0) key[m++] = static_cast<uint32_t>(i);
  if (m < 2) return m;
  if (m == 2) {
    len[key[0]] = len[key[1]] = 1;
    return m;
  }
  std::stable_sort(key, key + m, [&](uint32_t a, uint32_t b) { return freq[a] < freq[b]; });

  const int cap = 2 * m - 2;  // items the top level picks; nothing past it matters
  uint64_t leaf_w[1024];
  for (int i = 0; i < m; ++i) leaf_w[i] = freq[key[i]];
  uint64_t prev[2048], cur[2048];
  static_assert(kMaxCodeLen <= 16);
  uint8_t is_leaf[kMaxCodeLen][2048];
  int prev_n = std::min(m, cap);
  for (int i = 0; i < prev_n; ++i) {
    prev[i] = leaf_w[i];
    is_leaf[0][i] = 1;
  }
  for (int level = 1; level < max_len; ++level) {
    int packages = prev_n / 2, li = 0, pi = 0, k = 0;
    while (k < cap && (li < m || pi < packages)) {
      uint64_t pw = pi < packages ? prev[2 * pi] + prev[2 * pi + 1] : UINT64_MAX;
      if (li < m && leaf_w[li] <= pw) {
        cur[k] = leaf_w[li++];
        is_leaf[level][k++] = 1;
      } else {
        cur[k] = pw;
        is_leaf[level][k++] = 0;
        ++pi;
      }
    }
    std::memcpy(prev, cur, sizeof(uint64_t) * static_cast<size_t>(k));
    prev_n = k;
  }
  int take = cap;
  for (int level = max_len - 1; level >= 0 && take > 0; --level) {
    int leaves = 0;
    for (int i = 0; i < take; ++i) leaves += is_leaf[level][i];
    for (int i = 0; i < leaves; ++i) ++len[key[i]];
    take = 2 * (take - leaves);
  }
  return m;
}

void build_codes(const uint8_t* len, int n, uint16_t* code) {
  uint32_t count[kMaxCodeLen + 2] = {};
  for (int i = 0; i < n; ++i) ++count[len[i]];
  count[0] = 0;
  uint32_t next[kMaxCodeLen + 2];
  uint32_t c = 0;
  for (int bits = 1; bits <= kMaxCodeLen; ++bits) {
    c = (c + count[bits - 1]) << 1;
    next[bits] = c;
  }
  for (int i = 0; i < n; ++i) code[i] = len[i] ? static_cast<uint16_t>(next[len[i]]++) : 0;
}

}  // namespace lha
