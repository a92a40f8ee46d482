// Recognising MacBinary (I and II). The header has fixed zero bytes at 0, 74
// and 82, a name of 1-63 bytes, big-endian fork lengths at 83 and 87 and, in
// version II, the length of a secondary header at 120. The sizes must add up
// to the stream: that is what tells MacBinary from a file that merely starts
// with a few zero bytes.
#include "lha/format/macbinary.h"

namespace lha {

namespace {

uint64_t be32(const uint8_t* p) {
  return uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | p[3];
}

uint64_t pad128(uint64_t n) { return (n + 127) / 128 * 128; }

}  // namespace

std::optional<ByteRange> macbinary_data_fork(const uint8_t* head, uint64_t total) {
  if (total < 128) return std::nullopt;
  if (head[0] != 0 || head[74] != 0 || head[82] != 0) return std::nullopt;
  if (head[1] < 1 || head[1] > 63) return std::nullopt;
  uint64_t data = be32(head + 83), rsrc = be32(head + 87);
  uint64_t secondary = pad128(uint64_t(head[120]) << 8 | head[121]);
  uint64_t start = 128 + secondary;
  // The last fork may go unpadded.
  uint64_t shortest = start + (rsrc ? pad128(data) + rsrc : data);
  uint64_t longest = start + pad128(data) + pad128(rsrc);
  if (total < shortest || total > longest) return std::nullopt;
  return ByteRange{start, data};
}

}  // namespace lha
