// -lh1- (LHarc 1.x): a 4 KiB window, literals and lengths in one adaptive
// (dynamic) Huffman code, offsets in a fixed code.
//
// The adaptive code is the classic frequency-sorted tree: 314 leaves (256
// literals, lengths 3..60), every node's count kept in ascending order by
// node number with siblings side by side, so one increment per symbol is a
// walk to the root swapping a node past the run of its equals. When the
// root's count reaches 0x8000 every count is halved and the tree rebuilt.
// Encoder and decoder must do exactly the same, so the update rules here
// (tie-breaks included) are part of the format.
//
// Offsets: the upper 6 bits of offset-1 in a fixed prefix code (3..8 bits,
// canonical: 1 value of 3 bits, 3 of 4, 8 of 5, 12 of 6, 24 of 7, 16 of 8),
// then the low 6 bits as they are. The window starts as spaces, and the
// encoder does match into them.
//
// -lh2- and -lh3- (LHA 2.x trial methods, never in general use) are not
// decoded.
#include <cstring>

#include "lha/decode/codecs.h"
#include "lha/decode/decode_window.h"
#include "lha/decode/huffman_decode.h"

namespace lha {

namespace {

constexpr unsigned kLeaves = 256 + 58;           // literals + lengths 3..60
constexpr unsigned kNodes = 2 * kLeaves - 1;     // the tree, root last
constexpr unsigned kRoot = kNodes - 1;
constexpr uint16_t kMaxCount = 0x8000;
constexpr unsigned kWindow = 4096;
constexpr unsigned kMaxMatch = 60;
constexpr unsigned kLead = 60;  // the window's last bytes start as zeros, not spaces

class AdaptiveTree {
 public:
  AdaptiveTree() {
    for (unsigned i = 0; i < kLeaves; ++i) {
      count_[i] = 1;
      child_[i] = static_cast<uint16_t>(i + kNodes);
      parent_[i + kNodes] = static_cast<uint16_t>(i);
    }
    for (unsigned i = 0, j = kLeaves; j < kNodes; i += 2, ++j) {
      count_[j] = count_[i] + count_[i + 1];
      child_[j] = static_cast<uint16_t>(i);
      parent_[i] = parent_[i + 1] = static_cast<uint16_t>(j);
    }
    count_[kNodes] = 0xFFFF;  // a sentinel no count passes
    parent_[kRoot] = 0;
  }

  // Walks from the root one bit per level; the tree bounds the depth.
  unsigned decode(BitReader& br) {
    unsigned node = child_[kRoot];
    while (node < kNodes) {
      if (__builtin_expect(br.count == 0, 0)) br.refill();
      node = child_[node + br.take(1)];
    }
    const unsigned sym = node - kNodes;
    update(sym);
    return sym;
  }

 private:
  void update(unsigned sym) {
    if (count_[kRoot] == kMaxCount) rebuild();
    unsigned node = parent_[sym + kNodes];
    do {
      const unsigned c = ++count_[node];
      // Keep counts sorted: move past every node that now counts less.
      unsigned last = node + 1;
      if (c > count_[last]) {
        while (c > count_[last + 1]) ++last;
        count_[node] = count_[last];
        count_[last] = static_cast<uint16_t>(c);
        // Swap the subtrees hanging at node and last.
        const unsigned a = child_[node];
        parent_[a] = static_cast<uint16_t>(last);
        if (a < kNodes) parent_[a + 1] = static_cast<uint16_t>(last);
        const unsigned b = child_[last];
        child_[last] = static_cast<uint16_t>(a);
        parent_[b] = static_cast<uint16_t>(node);
        if (b < kNodes) parent_[b + 1] = static_cast<uint16_t>(node);
        child_[node] = static_cast<uint16_t>(b);
        node = last;
      }
      node = parent_[node];
    } while (node != 0);
  }

  // Halves the leaf counts (rounding up) and rebuilds the tree bottom-up,
  // each new internal node inserted where its count keeps the order.
  void rebuild() {
    unsigned j = 0;
    for (unsigned i = 0; i < kNodes; ++i) {
      if (child_[i] >= kNodes) {
        count_[j] = static_cast<uint16_t>((count_[i] + 1) / 2);
        child_[j] = child_[i];
        ++j;
      }
    }
    for (unsigned i = 0, k = kLeaves; k < kNodes; i += 2, ++k) {
      const unsigned c = count_[i] + count_[i + 1];
      unsigned at = k;
      while (at > 0 && c < count_[at - 1]) --at;
      std::memmove(&count_[at + 1], &count_[at], (k - at) * sizeof count_[0]);
      std::memmove(&child_[at + 1], &child_[at], (k - at) * sizeof child_[0]);
      count_[at] = static_cast<uint16_t>(c);
      child_[at] = static_cast<uint16_t>(i);
    }
    for (unsigned i = 0; i < kNodes; ++i) {
      const unsigned c = child_[i];
      parent_[c] = static_cast<uint16_t>(i);
      if (c < kNodes) parent_[c + 1] = static_cast<uint16_t>(i);
    }
  }

  uint16_t count_[kNodes + 1];
  uint16_t child_[kNodes];            // leaves: symbol + kNodes; else left child
  uint16_t parent_[kNodes + kLeaves]; // of nodes, and of leaves at symbol + kNodes
};

class Lh1Decoder final : public WindowDecoder {
 public:
  Lh1Decoder(InStream& in, uint64_t packed, uint64_t original)
      : WindowDecoder(in, packed, original, kWindow, kMaxMatch) {
    std::memset(history_begin() + kLead, ' ', kWindow - kLead);
    uint8_t lens[64];
    unsigned v = 0;
    for (const auto& [len, n] : {std::pair{3u, 1u}, {4u, 3u}, {5u, 8u}, {6u, 12u}, {7u, 24u}, {8u, 16u}})
      for (unsigned k = 0; k < n; ++k) lens[v++] = static_cast<uint8_t>(len);
    offset_.build(lens, 64);
  }

 private:
  uint8_t* decode(uint8_t* dst, uint8_t* limit) override {
    BitReader br = br_;
    while (dst < limit) {
      br.refill();
      const unsigned c = tree_.decode(br);
      if (c < 256) {
        *dst++ = static_cast<uint8_t>(c);
        continue;
      }
      br.refill();
      const unsigned high = offset_.decode(br);
      const size_t dist = ((high << 6) | br.take(6)) + 1;
      const unsigned len = c - 253;
      copy_match(dst, dist, len);
      dst += len;
    }
    br_ = br;
    return dst;
  }

  AdaptiveTree tree_;
  HuffmanTable<8, 0> offset_;
};

}  // namespace

std::unique_ptr<Decoder> make_lh1_decoder(InStream& in, uint64_t packed, uint64_t original) {
  return std::make_unique<Lh1Decoder>(in, packed, original);
}

}  // namespace lha
