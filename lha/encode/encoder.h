// Compressors for the methods we write (-lh5-, -lh6-, -lh7-).
#pragma once
#include <cstdint>
#include <memory>

#include "lha/common/stream.h"
#include "lha/format/method.h"

namespace lha {

enum class Level : uint8_t { kFast = 0, kDefault = 1, kMax = 2 };

class Encoder {
 public:
  virtual ~Encoder() = default;
  // Feeds input; compressed bytes go to the OutStream given at creation.
  virtual void write(const uint8_t* in, size_t n) = 0;
  // Flushes the last block. Call exactly once.
  virtual void finish() = 0;
  // Compressed bytes written so far.
  virtual uint64_t packed_size() const = 0;
};

// Throws lha::Error(kErrUnsupported) for a method we do not encode.
std::unique_ptr<Encoder> make_encoder(Method m, Level level, OutStream& out);

}  // namespace lha
