// The static-Huffman family -lh4- -lh5- -lh6- -lh7- (and LHARK's variant),
// one implementation parameterised by window and offset-code size.
//
// Stream: blocks, each a 16-bit count of codes, then three code tables:
//  - "pt", the code-length code: 5-bit count of up to 19 lengths, each 3
//    bits, 7 extended by a unary run of 1s; after the third, 2 bits of zeros;
//  - the literal/length code (510 symbols), lengths coded with pt where
//    symbols 0..2 are runs of zeros (1, 3+4 bits, 20+9 bits), s >= 3 is s-2;
//  - the offset code (window bits + 1 symbols), lengths as pt without the skip.
// A count of 0 gives a single constant symbol instead of lengths. Symbols
// 0..255 are literals, 256+ matches of s-253 bytes; offset symbol p is
// distance 1 (p = 0) or 1 + 2^(p-1) + (p-1) extra bits.
//
// LHARK writes -lh7- headers over a different code (worked out from its
// archives): the same blocks and tables, but lengths and offsets use classes
// with extra bits, two offset classes per power of two (32 of them, their
// count in 6 bits) and four length classes per power of two:
//   length symbol 256+k: k < 8 -> 3+k; else 3 + ((4 | k&3) << e) + e bits, e = (k-4)/4
//   offset symbol p:     p < 4 -> 1+p; else 1 + ((2 | p&1) << e) + e bits, e = (p-2)/2
#include <cstring>

#include "lha/decode/codecs.h"
#include "lha/decode/decode_window.h"
#include "lha/decode/huffman_decode.h"

namespace lha {

namespace {

constexpr unsigned kNC = 510;         // literal/length symbols
constexpr unsigned kNT = 19;          // code-length symbols
constexpr unsigned kMaxMatch = 256;

// LHARK: 32 length classes (the top ones reach 514, more than it writes).
constexpr unsigned kLharkNC = 256 + 32;
constexpr unsigned kLharkNP = 32;
constexpr unsigned kLharkMaxMatch = 3 + (7 << 6) + 63;

struct Params {
  unsigned np;       // offset symbols
  unsigned pbit;     // bits of the offset-code count
  unsigned nc;       // literal/length symbols in use
  size_t history;    // the longest distance
  size_t max_match;
};

template <bool kLhark>
class LhDecoder final : public WindowDecoder {
 public:
  LhDecoder(Params prm, InStream& in, uint64_t packed, uint64_t original)
      : WindowDecoder(in, packed, original, prm.history, prm.max_match), prm_(prm) {
    // Matches reaching before the start read spaces (as the common decoders
    // of the format have it).
    std::memset(history_begin(), ' ', history_size());
  }

 private:
  uint8_t* decode(uint8_t* dst, uint8_t* limit) override;
  void read_block_header();
  // Reads up to nn lengths (the pt layout) into lens; returns false and sets
  // *constant when the table is a single symbol.
  bool read_pt_lengths(uint8_t* lens, unsigned nn, unsigned nbit, int special, unsigned* constant);

  Params prm_;
  uint32_t block_left_ = 0;  // codes left in the current block
  // Subtable room for any complete code: one of 2^k entries takes at least
  // k+1 symbols (literals: 510 / 7 * 64 < 5120; offsets: 32 / 9 * 256 < 1024).
  HuffmanTable<10, 5120> lit_;
  HuffmanTable<8, 1024> off_;
  HuffmanTable<8, 1024> pt_;
};

template <bool kLhark>
bool LhDecoder<kLhark>::read_pt_lengths(uint8_t* lens, unsigned nn, unsigned nbit,
                                        int special, unsigned* constant) {
  BitReader& br = br_;
  const unsigned n = br.get(nbit);
  if (n == 0) {
    *constant = br.get(nbit);
    LHA_DATA_CHECK(*constant < nn, "constant symbol out of range");
    return false;
  }
  LHA_DATA_CHECK(n <= nn, "too many code lengths");
  std::memset(lens, 0, nn);
  unsigned i = 0;
  while (i < n) {
    br.refill();
    unsigned len = br.take(3);
    if (len == 7) {
      while (br.take(1)) {
        ++len;
        LHA_DATA_CHECK(len <= huffman::kMaxLen, "code length too long");
      }
    }
    lens[i++] = static_cast<uint8_t>(len);
    if (static_cast<int>(i) == special) {
      const unsigned zeros = br.get(2);
      LHA_DATA_CHECK(i + zeros <= nn, "zero run past the table");
      i += zeros;  // already zero
    }
  }
  return true;
}

template <bool kLhark>
void LhDecoder<kLhark>::read_block_header() {
  BitReader& br = br_;
  block_left_ = br.get(16);
  // Decoders of the format count a block of 0 as 65536 codes.
  if (block_left_ == 0) block_left_ = 0x10000;

  uint8_t lens[kNC];
  unsigned constant;
  if (read_pt_lengths(lens, kNT, 5, 3, &constant))
    pt_.build(lens, kNT);
  else
    pt_.constant(constant);

  const unsigned n = br.get(9);
  if (n == 0) {
    constant = br.get(9);
    LHA_DATA_CHECK(constant < prm_.nc, "constant symbol out of range");
    lit_.constant(constant);
  } else {
    LHA_DATA_CHECK(n <= prm_.nc, "too many code lengths");
    std::memset(lens, 0, kNC);
    unsigned i = 0;
    while (i < n) {
      br.refill();
      const unsigned c = pt_.decode(br);
      LHA_DATA_CHECK(c < kNT, "bad code-length symbol");
      if (c <= 2) {
        const unsigned run = c == 0 ? 1 : c == 1 ? br.take(4) + 3 : br.take(9) + 20;
        LHA_DATA_CHECK(i + run <= n, "zero run past the table");
        i += run;
      } else {
        lens[i++] = static_cast<uint8_t>(c - 2);
      }
    }
    lit_.build(lens, prm_.nc);
  }

  if (read_pt_lengths(lens, prm_.np, prm_.pbit, -1, &constant))
    off_.build(lens, prm_.np);
  else
    off_.constant(constant);
}

template <bool kLhark>
uint8_t* LhDecoder<kLhark>::decode(uint8_t* dst, uint8_t* limit) {
  while (dst < limit) {
    if (block_left_ == 0) read_block_header();
    // The hot loop: a local bit reader (held in registers); a refill gives
    // >= 56 bits, enough for a literal/length code (<= 16 bits) plus the
    // rest of a match (offset code <= 16, extra bits <= 15; LHARK adds up
    // to 6 length bits and takes 14 at most), or for two literals in a row.
    constexpr unsigned kMatchRest = kLhark ? 6 + 16 + 14 : 16 + 15;
    BitReader br = br_;
    uint32_t left = block_left_;
    do {
      br.refill();
      unsigned c = lit_.decode(br);
      if (c < 256) {
        *dst++ = static_cast<uint8_t>(c);
        if (--left == 0 || dst >= limit) break;
        c = lit_.decode(br);
        if (c < 256) {
          *dst++ = static_cast<uint8_t>(c);
          continue;
        }
        if (br.count < kMatchRest) br.refill();
      }
      // The tables hold symbols below nc and np only, or kHole: comparing
      // with a constant keeps two registers free in this loop.
      LHA_DATA_CHECK(c != huffman::kHole, "bad literal/length code");
      unsigned len;
      if constexpr (kLhark) {
        const unsigned k = c - 256;
        if (k < 8) {
          len = k + 3;
        } else {
          const unsigned e = (k - 4) >> 2;
          len = 3 + ((4 | (k & 3)) << e) + br.take(e);
        }
      } else {
        len = c - 253;
      }
      const unsigned p = off_.decode(br);
      LHA_DATA_CHECK(p != huffman::kHole, "bad offset code");
      size_t dist;
      if constexpr (kLhark) {
        if (p < 4) {
          dist = p + 1;
        } else {
          const unsigned e = (p - 2) >> 1;
          dist = (size_t{2 | (p & 1)} << e) + br.take(e) + 1;
        }
      } else {
        dist = 1;
        if (p) dist += (size_t{1} << (p - 1)) + br.take(p - 1);
      }
      copy_match(dst, dist, len);
      dst += len;
    } while (--left && dst < limit);
    block_left_ = left;
    br_ = br;
  }
  return dst;
}

}  // namespace

std::unique_ptr<Decoder> make_lh_decoder(Method m, InStream& in, uint64_t packed,
                                         uint64_t original) {
  // The history is the longest distance the offset code can give, 2^(np-1)
  // (-lh4- shares -lh5-'s code, so it reaches 8 KiB too).
  switch (m) {
    case Method::kLh4:
    case Method::kLh5:
      return std::make_unique<LhDecoder<false>>(Params{14, 4, kNC, 1u << 13, kMaxMatch}, in,
                                                packed, original);
    case Method::kLh6:
      return std::make_unique<LhDecoder<false>>(Params{16, 5, kNC, 1u << 15, kMaxMatch}, in,
                                                packed, original);
    case Method::kLh7:
      return std::make_unique<LhDecoder<false>>(Params{17, 5, kNC, 1u << 16, kMaxMatch}, in,
                                                packed, original);
    case Method::kLk7:
      return std::make_unique<LhDecoder<true>>(
          Params{kLharkNP, 6, kLharkNC, 1u << 16, kLharkMaxMatch}, in, packed, original);
    default:
      throw Error(kErrUnsupported, std::string("unsupported method ") + method_name(m));
  }
}

}  // namespace lha
