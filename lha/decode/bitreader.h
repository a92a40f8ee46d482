// MSB-first bit input for the decoders, and the one way they fail on corrupt
// data.
//
// Why it looks like this: the hot loops keep a BitReader in a local copy (no
// address taken, so the compiler holds it in registers even though the
// decoders store through uint8_t*, which may alias anything in memory). A
// refill loads a whole 64-bit word and tops the bit buffer up to 56..63
// bits, so one refill covers a literal/length code, an offset code and its
// extra bits. Bits below the valid count are never zeroed: they are always
// the next bits of the stream (or zero), so OR-ing the next word in is safe.
//
// The byte source stops at the entry's packed size. Past it, zero bytes are
// fed and counted; once a decoder has consumed any of them the data was
// truncated (or lies about its sizes) and reading fails with kErrData.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "lha/common/result.h"
#include "lha/common/stream.h"

namespace lha {

// Every check on untrusted compressed data goes through here.
[[noreturn, gnu::cold, gnu::noinline]] inline void throw_corrupt(const char* what) {
  throw Error(kErrData, std::string("corrupt data: ") + what);
}
#define LHA_DATA_CHECK(cond, what)                                \
  do {                                                            \
    if (__builtin_expect(!(cond), 0)) ::lha::throw_corrupt(what); \
  } while (0)

// A buffered window on the packed data, limited to packed_size bytes.
class ByteSource {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  // The buffer is no bigger than the data, so small entries stay cheap.
  ByteSource(InStream& in, uint64_t limit)
      : in_(in),
        left_(limit),
        cap_(limit < kBufferSize ? static_cast<size_t>(limit) + 8 : kBufferSize),
        buf_(new uint8_t[cap_]) {}
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // Keeps the unread bytes [p, end) and appends more from the stream; p and
  // end are updated to the buffer. Returns false when nothing more could be
  // added (the limit or the stream's end was reached).
  bool fill(const uint8_t*& p, const uint8_t*& end) {
    size_t keep = static_cast<size_t>(end - p);
    uint8_t* const buf = buf_.get();
    if (keep && p != buf) std::memmove(buf, p, keep);
    size_t have = keep;
    while (have < cap_ && left_ > 0) {
      size_t want = cap_ - have;
      if (want > left_) want = static_cast<size_t>(left_);
      size_t got = in_.read(buf + have, want);
      if (got == 0) {
        left_ = 0;  // the file ends early: what is missing reads as zeros
        break;
      }
      have += got;
      left_ -= got;
    }
    p = buf;
    end = buf + have;
    return have > keep;
  }

  uint64_t fake_bits = 0;  // zero bits fed past the end of the data

 private:
  InStream& in_;
  uint64_t left_;
  size_t cap_;
  std::unique_ptr<uint8_t[]> buf_;
};

struct BitReader {
  uint64_t bits = 0;     // valid bits at the top
  unsigned count = 0;    // how many are valid
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;
  ByteSource* src = nullptr;

  // At least 56 valid bits afterwards.
  inline void refill() {
    if (__builtin_expect(end - p >= 8, 1)) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      bits |= __builtin_bswap64(w) >> count;
      p += (63 - count) >> 3;
      count |= 56;
    } else {
      *this = refill_slow(*this);
    }
  }

  // n in 1..32; needs n valid bits.
  inline uint32_t peek(unsigned n) const { return static_cast<uint32_t>(bits >> (64 - n)); }
  inline void skip(unsigned n) {
    bits <<= n;
    count -= n;
  }
  // n in 0..32; needs n valid bits.
  inline uint32_t take(unsigned n) {
    uint32_t v = static_cast<uint32_t>((bits >> 1) >> (63 - n));
    skip(n);
    return v;
  }
  // Refill and take, for code outside the hot loops (n up to 32).
  inline uint32_t get(unsigned n) {
    if (count < n) refill();
    return take(n);
  }

  // True once bits past the end of the data were consumed.
  bool overran() const { return src->fake_bits > count; }
  void check_not_overran() const { LHA_DATA_CHECK(!overran(), "truncated stream"); }

  [[gnu::noinline]] static BitReader refill_slow(BitReader r) {
    if (r.src->fill(r.p, r.end) && r.end - r.p >= 8) {
      r.refill();
      return r;
    }
    while (r.count < 56) {
      uint64_t b = 0;
      if (r.p < r.end)
        b = *r.p++;
      else
        r.src->fake_bits += 8;
      r.bits |= b << (56 - r.count);
      r.count += 8;
    }
    // Fake bits are the last ones loaded: more of them than are buffered
    // means some were consumed. Stops a truncated stream from running on.
    r.check_not_overran();
    return r;
  }
};

inline BitReader make_bit_reader(ByteSource& src) {
  BitReader r;
  r.src = &src;
  return r;
}

}  // namespace lha
