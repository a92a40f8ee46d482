// libFuzzer target for reading on after damage (resync_steps.h): the input
// is the damage between two good entries. The mutator repairs the checksums
// of headers in the input, so that header-shaped bytes reach every check.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fix_checksums.h"
#include "tests/fuzz/resync_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> faults = lha_fuzz::resync_steps(data, size);
  if (!faults.empty()) {
    for (const std::string& f : faults) std::fprintf(stderr, "FAULT: %s\n", f.c_str());
    std::abort();
  }
  return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, max_size);
  if (seed % 4 != 0 && size > 1) lha_fuzz::fix_checksums(data + 1, size - 1);
  return size;
}
