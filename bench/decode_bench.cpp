// decode_bench: decodes every entry of the given archives N times and prints
// MB/s of output, checking each entry's CRC. With -x it writes the decoded
// data to stdout instead (for comparing with the peers' output).
//   decode_bench [-n N] [-x] [-k7] archive...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/engine/lzh_walk.h"
#include "lha/common/result.h"
#include "lha/decode/decoder.h"
#include "lha/format/crc16.h"

// Reads and walks each archive once, outside the timed part, then decodes all its entries in each
// pass through one shared 64 KiB buffer. A bad entry sets the exit status to 1 but does not stop
// the rest.
int main(int argc, char** argv) {
  int reps = 5;
  bool extract = false, lk7 = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-n") && i + 1 < argc)
      reps = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "-x"))
      extract = true;
    else if (!std::strcmp(argv[i], "-k7"))
      lk7 = true;  // treat -lh7- as LHARK's variant
    else
      files.push_back(argv[i]);
  }
  int status = 0;
  std::vector<uint8_t> out(1 << 16);
  for (const auto& path : files) {
    const auto data = lzh_walk::read_file(path);
    const auto entries = lzh_walk::walk(data);
    // Larger than any real pass time, so the first pass replaces it; with -n 0 no pass runs and
    // the rate prints as 0.0.
    double best = 1e30;
    uint64_t bytes = 0;
    for (int r = 0; r < (extract ? 1 : reps); ++r) {
      // Restarted per pass, so the total matches the single pass that best times.
      bytes = 0;
      const auto t0 = std::chrono::steady_clock::now();
      for (const auto& e : entries) {
        auto m = e.method;
        if (lk7 && m == lha::Method::kLh7) m = lha::Method::kLk7;
        lzh_walk::MemIn in(data.data() + e.data_offset, e.packed);
        // Carried from chunk to chunk, so the check covers the whole entry however read() splits
        // it.
        uint16_t crc = 0;
        uint64_t got = 0;
        try {
          auto d = lha::make_decoder(m, in, e.packed, e.original);
          for (;;) {
            const size_t n = d->read(out.data(), out.size());
            if (!n) break;
            crc = lha::crc16(crc, out.data(), n);
            if (extract) fwrite(out.data(), 1, n, stdout);
            got += n;
          }
        } catch (const lha::Error& err) {
          // Later passes would only repeat the same message.
          if (r == 0) fprintf(stderr, "%s: %s %s: %s\n", path.c_str(), e.method_id.c_str(),
                              e.name.c_str(), err.what());
          status = 1;
          // Skips the tally below: a failed entry's partial output is not counted, though its time
          // is.
          continue;
        }
        if (r == 0 && (crc != e.crc || got != e.original)) {
          fprintf(stderr, "%s: %s %s: CRC %04x want %04x, %llu of %llu bytes\n", path.c_str(),
                  e.method_id.c_str(), e.name.c_str(), crc, e.crc, (unsigned long long)got,
                  (unsigned long long)e.original);
          status = 1;
        }
        bytes += got;
      }
      // The span includes building the decoders and the CRC work, not decoding alone.
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (s < best) best = s;
    }
    // With -x stdout carries the decoded data, which this line would corrupt. Otherwise 50,000,000
    // bytes in a best pass of 0.25 s print as 200.0 MB/s.
    if (!extract)
      printf("%-40s %3zu entries %10llu bytes %8.1f MB/s\n", path.c_str(), entries.size(),
             (unsigned long long)bytes, bytes / best / 1e6);
  }
  return status;
}
