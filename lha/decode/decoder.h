// One small interface for every decompressor; make_decoder picks the codec.
#pragma once
#include <cstdint>
#include <memory>

#include "lha/common/stream.h"
#include "lha/format/method.h"

namespace lha {

class Decoder {
 public:
  virtual ~Decoder() = default;
  // Fills out with up to n decoded bytes; returns fewer than n only when the
  // entry's original size has been reached. Corrupt or truncated input
  // throws lha::Error(kErrData); no input can make it loop or over-allocate.
  virtual size_t read(uint8_t* out, size_t n) = 0;
  // Up to n decoded bytes where the decoder keeps them, valid until the next
  // call: *got = 0 at the end, as read() returns 0. Decoders without a buffer
  // of their own return nullptr, and the caller reads instead.
  virtual const uint8_t* view(size_t n, size_t* got) { return nullptr; }
};

// `packed` is positioned at the entry's data; the decoder reads at most
// packed_size bytes from it and produces exactly original_size bytes.
// Throws lha::Error(kErrUnsupported) for a method it does not decode.
std::unique_ptr<Decoder> make_decoder(Method m, InStream& packed, uint64_t packed_size,
                                      uint64_t original_size);

}  // namespace lha
