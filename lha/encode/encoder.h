// Compressors for the methods we write (-lh5-, -lh6-, -lh7-).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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

// The most one chunk in flight holds at a level, on any input (a
// WholeEncoder at work holds as much), and what all chunks in flight of a
// process may hold together: with the rest of a process (buffers, the
// archive writer) the whole stays under 64 MiB.
size_t chunk_bytes(Level level);
constexpr size_t kEncodeBudget = 44u << 20;

// The largest input WholeEncoder takes: one chunk of the Encoder's.
constexpr size_t kWholeMax = size_t{1} << 20;

// Compresses small inputs one after another on the calling thread, keeping
// its parser and buffers from one to the next, so that many small files do
// not each pay for them. The bytes are those the Encoder writes for the same
// input, whatever the thread count. One per thread.
class WholeEncoder {
 public:
  // Throws lha::Error(kErrUnsupported) for a method we do not encode.
  WholeEncoder(Method m, Level level);
  ~WholeEncoder();
  WholeEncoder(const WholeEncoder&) = delete;
  WholeEncoder& operator=(const WholeEncoder&) = delete;

  // Compresses in[0, n), n in 1..kWholeMax, into out (what it held goes).
  void encode(const uint8_t* in, size_t n, std::vector<uint8_t>& out);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace lha
