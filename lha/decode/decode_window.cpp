// The shared output buffer of the LZ decoders (see decode_window.h).
#include "lha/decode/decode_window.h"

#include <algorithm>

namespace lha {

namespace {
constexpr size_t kChunk = 256 * 1024;  // bytes decoded between slides
constexpr size_t kSpill = 16;          // copy_match writes up to 15 past a match
}  // namespace

WindowDecoder::WindowDecoder(InStream& in, uint64_t packed_size, uint64_t original_size,
                             size_t history, size_t max_match)
    : src_(in, packed_size),
      br_(make_bit_reader(src_)),
      history_(history),
      // A small entry needs no more room than itself.
      chunk_(original_size < kChunk ? static_cast<size_t>(original_size) + 1 : kChunk),
      buf_(new uint8_t[history + chunk_ + max_match + kSpill]()),
      pos_(buf_.get() + history),
      out_(pos_),
      left_(original_size) {}

bool WindowDecoder::produce() {
  if (out_ != pos_) return true;
  if (left_ == 0) return false;
  uint8_t* const buf = buf_.get();
  if (pos_ >= buf + history_ + chunk_) {
    std::memmove(buf, pos_ - history_, history_);
    pos_ = out_ = buf + history_;
  }
  size_t room = static_cast<size_t>(buf + history_ + chunk_ - pos_);
  if (room > left_) room = static_cast<size_t>(left_);
  uint8_t* const end = decode(pos_, pos_ + room);
  size_t made = static_cast<size_t>(end - pos_);
  if (made > left_) made = static_cast<size_t>(left_);  // a match past the end is cut
  if (made == 0) throw Error(kErrInternal, "decoder made no progress");
  pos_ += made;
  left_ -= made;
  if (left_ == 0) br_.check_not_overran();
  return true;
}

size_t WindowDecoder::read(uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n && produce()) {
    const size_t k = std::min(n - done, static_cast<size_t>(pos_ - out_));
    std::memcpy(out + done, out_, k);
    out_ += k;
    done += k;
  }
  return done;
}

// The caller checks and writes straight from the window: one copy less.
const uint8_t* WindowDecoder::view(size_t n, size_t* got) {
  *got = 0;
  if (!produce()) return out_;
  const uint8_t* p = out_;
  *got = std::min(n, static_cast<size_t>(pos_ - out_));
  out_ += *got;
  return p;
}

}  // namespace lha
