// Inputs over bytes someone else owns, so the fuzz targets and the tests
// that replay them hand the engine an input without copying it: MemView, a
// read-only lha::File (writing is refused the way a read-only file would
// refuse it) that counts the bytes read from it, and MemIn, an lha::InStream for the decoders.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "lha/common/result.h"
#include "lha/common/stream.h"
#include "lha/sys/fs.h"

namespace lha_fuzz {

class MemView final : public lha::File {
 public:
  MemView(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t read(uint8_t* buf, size_t n) override {
    if (pos_ >= size_) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, size_ - pos_));
    std::memcpy(buf, data_ + pos_, n);
    pos_ += n;
    delivered_ += n;
    return n;
  }
  // Every byte read so far, however often the same one: the work the
  // reader did on this input.
  uint64_t delivered() const { return delivered_; }
  void write(const uint8_t*, size_t) override { throw lha::Error(lha::kErrWrite, "read-only"); }
  uint64_t size() override { return size_; }
  // Past the end is allowed, as for a real file; reads there return 0.
  void seek(uint64_t pos) override { pos_ = pos; }
  uint64_t tell() override { return pos_; }
  void flush() override {}
  void truncate(uint64_t) override { throw lha::Error(lha::kErrWrite, "read-only"); }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t pos_ = 0;
  uint64_t delivered_ = 0;
};

class MemIn final : public lha::InStream {
 public:
  MemIn(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t read(uint8_t* buf, size_t n) override {
    if (n > n_) n = n_;
    std::memcpy(buf, p_, n);
    p_ += n;
    n_ -= n;
    return n;
  }

 private:
  const uint8_t* p_;
  size_t n_;
};

}  // namespace lha_fuzz
