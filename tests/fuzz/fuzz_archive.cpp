// libFuzzer target: the input is an archive file, read from memory through
// the reader's steps (fuzz_steps.h: the walk and its promises, the walk that
// keeps no entries, the listing's shape, the extraction path rules) and its
// first entries decoded a few KiB each, so that it runs thousands of inputs a
// second; the commands over a real file are the regression replay's part.
// lha::Error is a normal answer; a fault the steps report aborts, so
// libFuzzer keeps the input as a finding. The mutator repairs header
// checksums after most mutations (fix_checksums.h), otherwise nearly every
// change to a header field is refused at once.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fix_checksums.h"
#include "tests/fuzz/fuzz_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lha_fuzz::StepsReport r;
  // The walk that keeps no entries runs the same walk again: compared on a
  // third of the inputs (by their size, so a finding replays the same way).
  lha_fuzz::reader_steps(data, size, r, 1024, 4096, 2, size % 3 == 0);
  if (!r.faults.empty()) {
    for (const std::string& f : r.faults) std::fprintf(stderr, "FAULT: %s\n", f.c_str());
    std::abort();
  }
  return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, max_size);
  if (seed % 4 != 0) lha_fuzz::fix_checksums(data, size);
  return size;
}
