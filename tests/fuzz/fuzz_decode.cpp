// libFuzzer target for the decoders: the first 3 bytes of the input give the
// original size (up to 256 KiB), the rest is packed data; every method is
// tried on it. A decoder may fail only with kErrData (kErrUnsupported for
// methods it does not decode), and must otherwise give exactly the size.
// Not part of the normal build:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     tests/fuzz/fuzz_decode.cpp lha/crc16.cpp lha/huffman_decode.cpp lha/decode_*.cpp \
//     lha/decoder.cpp lha/method.cpp lha/result.cpp -o fuzz_decode
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lha/decoder.h"
#include "lha/result.h"
#include "tests/fuzz/mem_file.h"

using lha_fuzz::MemIn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint64_t original = (data[0] | data[1] << 8 | uint32_t{data[2]} << 16) & 0x3FFFF;
  data += 3;
  size -= 3;
  static std::vector<uint8_t> out(4096);
  for (int m = 0; m < static_cast<int>(lha::Method::kUnknown); ++m) {
    MemIn in(data, size);
    uint64_t got = 0;
    try {
      auto dec = lha::make_decoder(static_cast<lha::Method>(m), in, size, original);
      // Odd read sizes, so reads end inside matches.
      for (size_t n; (n = dec->read(out.data(), 1 + (got % 4093))) != 0;) got += n;
    } catch (const lha::Error& e) {
      if (e.code() != lha::kErrData && e.code() != lha::kErrUnsupported) std::abort();
      continue;
    }
    if (static_cast<lha::Method>(m) != lha::Method::kLhd && got != original) std::abort();
  }
  return 0;
}
