// One decoder over one input, the check every decode target makes: the
// decoder either fails with kErrData (kErrUnsupported for a method it does
// not decode) or gives exactly the original size, read in odd sizes so
// reads end inside matches. Anything else aborts, and libFuzzer keeps the
// input.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lha/common/result.h"
#include "lha/decode/decoder.h"
#include "tests/fuzz/mem_file.h"

namespace lha_fuzz {

// Inputs of the decode targets: 3 bytes of original size (little-endian,
// below `cap`, a power of two), then the packed data.
constexpr size_t kSizeBytes = 3;
inline uint64_t original_size_of(const uint8_t* data, uint32_t cap = 1u << 18) {
  return (data[0] | data[1] << 8 | uint32_t{data[2]} << 16) & (cap - 1);
}

inline void check_decode(lha::Method m, const uint8_t* packed, size_t size, uint64_t original) {
  static std::vector<uint8_t> out(4096);
  MemIn in(packed, size);
  uint64_t got = 0;
  try {
    auto dec = lha::make_decoder(m, in, size, original);
    for (size_t n; (n = dec->read(out.data(), 1 + (got % 4093))) != 0;) got += n;
  } catch (const lha::Error& e) {
    if (e.code() != lha::kErrData && e.code() != lha::kErrUnsupported) std::abort();
    return;
  }
  if (m != lha::Method::kLhd && got != original) std::abort();
}

}  // namespace lha_fuzz
