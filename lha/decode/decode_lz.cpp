// LArc's -lzs- and -lz5-: plain LZSS over a ring buffer, no entropy coding.
//
//  -lzs-: 2 KiB ring; per item one flag bit: 1 -> an 8-bit literal,
//         0 -> 11-bit ring position and 4-bit length (+2). Bits MSB first.
//  -lz5-: 4 KiB ring; a flag byte governs the next eight items (LSB first):
//         1 -> a literal byte, 0 -> two bytes: position low 8 bits, then
//         position high 4 bits over length-3 in the low 4.
// Positions are absolute ring indices, not distances; writing starts at
// ring index size-17 (-lzs-) or size-18 (-lz5-). -lzs-'s ring starts out as
// spaces, -lz5-'s with LArc's fixed pattern; encoders do match into both.
#include <cstring>

#include "lha/decode/codecs.h"
#include "lha/decode/decode_window.h"

namespace lha {

namespace {

// LArc's initial -lz5- ring: 13 copies of each byte value, the values up,
// the values down, zeros, spaces, and zeros where writing starts.
void fill_lz5_ring(uint8_t* ring) {
  unsigned at = 0;
  for (unsigned v = 0; v < 256; ++v)
    for (int k = 0; k < 13; ++k) ring[at++] = static_cast<uint8_t>(v);
  for (unsigned v = 0; v < 256; ++v) ring[at++] = static_cast<uint8_t>(v);
  for (unsigned v = 256; v-- > 0;) ring[at++] = static_cast<uint8_t>(v);
  std::memset(ring + at, 0, 128);
  at += 128;
  std::memset(ring + at, ' ', 4096 - 18 - at);
  std::memset(ring + 4096 - 18, 0, 18);
}

template <bool kLz5>
class LzDecoder final : public WindowDecoder {
  static constexpr unsigned kRing = kLz5 ? 4096 : 2048;
  static constexpr unsigned kMaxMatch = kLz5 ? 18 : 17;
  static constexpr unsigned kStart = kRing - kMaxMatch;

 public:
  LzDecoder(InStream& in, uint64_t packed, uint64_t original)
      : WindowDecoder(in, packed, original, kRing, kMaxMatch) {
    if constexpr (kLz5) {
      // The history byte d back from the first output is ring[kStart - d].
      uint8_t ring[kRing];
      fill_lz5_ring(ring);
      uint8_t* h = history_begin();
      for (unsigned x = 0; x < kRing; ++x) h[x] = ring[(x + kStart) & (kRing - 1)];
    } else {
      std::memset(history_begin(), ' ', kRing);
    }
  }

 private:
  uint8_t* decode(uint8_t* dst, uint8_t* limit) override {
    BitReader br = br_;
    unsigned ring = ring_;  // ring index of dst
    while (dst < limit) {
      br.refill();
      unsigned pos, len;
      if constexpr (kLz5) {
        if (flags_ < 0x100) flags_ = br.take(8) | 0xFF00;  // the high byte counts the items
        const bool literal = flags_ & 1;
        flags_ >>= 1;
        if (literal) {
          *dst++ = static_cast<uint8_t>(br.take(8));
          ring = (ring + 1) & (kRing - 1);
          continue;
        }
        const unsigned lo = br.take(8), hi = br.take(8);
        pos = lo | (hi & 0xF0) << 4;
        len = (hi & 0x0F) + 3;
      } else {
        if (br.take(1)) {
          *dst++ = static_cast<uint8_t>(br.take(8));
          ring = (ring + 1) & (kRing - 1);
          continue;
        }
        pos = br.take(11);
        len = br.take(4) + 2;
      }
      // Ring position to distance; the byte being overwritten (pos == ring)
      // is the oldest, a whole ring back.
      const size_t dist = ((ring - pos - 1) & (kRing - 1)) + 1;
      copy_match(dst, dist, len);
      dst += len;
      ring = (ring + len) & (kRing - 1);
    }
    ring_ = ring;
    br_ = br;
    return dst;
  }

  unsigned ring_ = kStart;
  unsigned flags_ = 0;  // -lz5-: pending flag bits, above them 1s to count
};

}  // namespace

std::unique_ptr<Decoder> make_lz_decoder(Method m, InStream& in, uint64_t packed,
                                         uint64_t original) {
  if (m == Method::kLz5) return std::make_unique<LzDecoder<true>>(in, packed, original);
  if (m == Method::kLzs) return std::make_unique<LzDecoder<false>>(in, packed, original);
  throw Error(kErrUnsupported, std::string("unsupported method ") + method_name(m));
}

}  // namespace lha
