// libFuzzer target: the input is an archive file. It is read from memory,
// every entry decoded and checked, then listed and tested through the
// command layer (see fuzz_steps.h). lha::Error is a normal answer; a fault
// the steps report aborts, so libFuzzer keeps the input as a finding. The
// mutator repairs header checksums after most mutations (fix_checksums.h),
// otherwise nearly every change to a header field is refused at once.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fix_checksums.h"
#include "tests/fuzz/fuzz_steps.h"

namespace {

// One file per process, rewritten each run; /dev/shm keeps it off the disk.
std::string make_temp_path() {
  const char* dir = std::getenv("FUZZ_TMPDIR");
  std::string d = dir ? dir : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
  return d + "/sorvane-fuzz-" + std::to_string(getpid()) + ".lzh";
}

const std::string g_temp_path = make_temp_path();

struct RemoveAtExit {
  ~RemoveAtExit() { std::remove(g_temp_path.c_str()); }
} g_remove_at_exit;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lha_fuzz::StepsReport r = lha_fuzz::run_steps(data, size, g_temp_path);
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
