// MacLHA stores a Macintosh file as MacBinary: a 128-byte header, the data
// fork and the resource fork, each padded to 128 bytes. Extracted elsewhere
// only the data fork is wanted.
#pragma once
#include <cstdint>
#include <optional>

namespace lha {

struct ByteRange {
  uint64_t offset = 0, length = 0;
};

// Where the data fork lies in a stream of `total` bytes that begins with
// `head` (its first 128 bytes), or nullopt when the stream is not MacBinary.
std::optional<ByteRange> macbinary_data_fork(const uint8_t* head, uint64_t total);

}  // namespace lha
