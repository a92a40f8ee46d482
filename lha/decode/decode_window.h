// The output side every LZ decoder shares: a linear buffer that keeps the
// last `history` bytes in front of the bytes being decoded.
//
// Why linear and not a masked ring: a match source is always inside the
// buffer (at most `history` behind), so copies need no wrap-around checks
// and can move 8 bytes at a time. When the decoded part is full, the last
// `history` bytes slide to the front (one memmove per chunk, a fraction of
// a byte moved per byte decoded). Decoders may overrun their limit by one
// match plus 16 bytes of word-copy spill; the buffer has room for that.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "lha/decode/bitreader.h"
#include "lha/decode/decoder.h"

namespace lha {

class WindowDecoder : public Decoder {
 public:
  size_t read(uint8_t* out, size_t n) final;
  const uint8_t* view(size_t n, size_t* got) final;

 protected:
  // history: how far back matches reach (bytes before the first output byte
  // read as prefilled history, zero unless the codec fills it).
  WindowDecoder(InStream& in, uint64_t packed_size, uint64_t original_size, size_t history,
                size_t max_match);

  // Decodes while dst < limit (and may run one match past it); returns the
  // new end. Must produce at least one byte per call.
  virtual uint8_t* decode(uint8_t* dst, uint8_t* limit) = 0;

  uint8_t* history_begin() { return buf_.get(); }
  size_t history_size() const { return history_; }

  ByteSource src_;
  BitReader br_;

 private:
  // Decodes more once everything decoded has been handed out; false at the
  // end.
  bool produce();

  size_t history_;
  size_t chunk_;
  std::unique_ptr<uint8_t[]> buf_;
  uint8_t* pos_;  // end of decoded bytes
  uint8_t* out_;  // next byte to hand out
  uint64_t left_;
};

// Copies a match of len bytes from dist back (dist >= 1). Writes up to 15
// bytes past dst + len.
inline void copy_match(uint8_t* dst, size_t dist, size_t len) {
  const uint8_t* src = dst - dist;
  uint8_t* const end = dst + len;
  if (__builtin_expect(dist >= 16, 1)) {
    // Each chunk read lies wholly before the one written, so overlap
    // (dist < len) still repeats the pattern correctly. 16 bytes a step:
    // most matches then take one.
    do {
      uint8_t w[16];
      std::memcpy(w, src, 16);
      std::memcpy(dst, w, 16);
      src += 16;
      dst += 16;
    } while (dst < end);
  } else if (dist >= 8) {
    do {
      uint64_t w;
      std::memcpy(&w, src, 8);
      std::memcpy(dst, &w, 8);
      src += 8;
      dst += 8;
    } while (dst < end);
  } else if (dist == 1) {
    const uint64_t w = 0x0101010101010101ull * *src;  // a run of one byte
    do {
      std::memcpy(dst, &w, 8);
      dst += 8;
    } while (dst < end);
  } else {
    // A period of 2..7 bytes: build 8 bytes of the pattern once, then store
    // them at steps of a whole number of periods (writes overlap).
    uint8_t pat[8];
    for (size_t i = 0; i < 8; ++i) pat[i] = i < dist ? src[i] : pat[i - dist];
    uint64_t w;
    std::memcpy(&w, pat, 8);
    const size_t step = 8 - 8 % dist;
    do {
      std::memcpy(dst, &w, 8);
      dst += step;
    } while (dst < end);
  }
}

}  // namespace lha
