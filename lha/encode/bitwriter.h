// MSB-first bit writer for the -lh5-..-lh7- encoders.
// The LH bit stream packs every field from its most significant bit down and
// pads only once, at the very end. Bits collect in a 64-bit accumulator and
// leave it 32 at a time into a byte buffer that goes to the OutStream when
// full, so the hot path is a shift, an or and an occasional 4-byte store.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lha/common/stream.h"

namespace lha {

class BitWriter {
 public:
  explicit BitWriter(OutStream& out, size_t buffer_size = 1 << 16)
      : out_(out), buf_(buffer_size + 8) {}

  // Appends the low n bits of `bits`, n <= 32; higher bits must be zero.
  void put(uint32_t bits, int n) {
    acc_ = (acc_ << n) | bits;
    count_ += n;
    if (count_ >= 32) {
      count_ -= 32;
      uint32_t w = static_cast<uint32_t>(acc_ >> count_);
      uint8_t* p = &buf_[pos_];
      p[0] = static_cast<uint8_t>(w >> 24);
      p[1] = static_cast<uint8_t>(w >> 16);
      p[2] = static_cast<uint8_t>(w >> 8);
      p[3] = static_cast<uint8_t>(w);
      pos_ += 4;
      if (pos_ >= buf_.size() - 8) drain();
    }
  }

  // Appends whole bytes at the current bit position (a stream made apart).
  void put_bytes(const uint8_t* p, size_t n) {
    for (; n >= 4; p += 4, n -= 4)
      put(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3], 32);
    for (; n > 0; ++p, --n) put(*p, 8);
  }

  // Hands all whole bytes to the stream and returns the < 8 bits left over,
  // unpadded, so the stream can continue elsewhere.
  void end_bits(uint32_t& bits, int& n) {
    flush_whole_bytes();
    bits = static_cast<uint32_t>(acc_ & ((1u << count_) - 1));
    n = count_;
    count_ = 0;
    drain();
  }

  // Pads the last byte with zero bits and hands everything to the stream.
  void finish() {
    flush_whole_bytes();
    if (count_ > 0) {
      buf_[pos_++] = static_cast<uint8_t>(acc_ << (8 - count_));
      count_ = 0;
    }
    drain();
  }

  // Bytes written so far, counting a partly filled last byte as whole.
  uint64_t bytes() const { return flushed_ + pos_ + (static_cast<uint64_t>(count_) + 7) / 8; }

 private:
  void flush_whole_bytes() {
    while (count_ >= 8) {
      count_ -= 8;
      buf_[pos_++] = static_cast<uint8_t>(acc_ >> count_);
    }
  }
  void drain() {
    if (pos_ == 0) return;
    out_.write(buf_.data(), pos_);
    flushed_ += pos_;
    pos_ = 0;
  }

  OutStream& out_;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0;
  uint64_t acc_ = 0;
  int count_ = 0;  // pending bits in acc_, < 32 between calls
  uint64_t flushed_ = 0;
};

}  // namespace lha
