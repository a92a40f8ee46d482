// libFuzzer target for -pm2- alone, seeded by scripts/fuzz.sh with the
// corpus entries of that method (input layout: decode_check.h). Sizes stay
// below 16 KiB: by then every code and distance width has come into play
// and -pm2-'s updates repeat every 4 KiB; short inputs run many times faster.
#include "tests/fuzz/decode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < lha_fuzz::kSizeBytes) return 0;
  lha_fuzz::check_decode(lha::Method::kPm2, data + lha_fuzz::kSizeBytes,
                         size - lha_fuzz::kSizeBytes, lha_fuzz::original_size_of(data, 1u << 14));
  return 0;
}
