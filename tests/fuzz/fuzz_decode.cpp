// libFuzzer target for the decoders: the input is an original size and
// packed data (decode_check.h), and every method is tried on it.
#include "tests/fuzz/decode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < lha_fuzz::kSizeBytes) return 0;
  const uint64_t original = lha_fuzz::original_size_of(data);
  for (int m = 0; m < static_cast<int>(lha::Method::kUnknown); ++m)
    lha_fuzz::check_decode(static_cast<lha::Method>(m), data + lha_fuzz::kSizeBytes,
                           size - lha_fuzz::kSizeBytes, original);
  return 0;
}
