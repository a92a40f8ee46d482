// The platform half of the spool (spool.h): what is a stream, and the copy
// of one in a temporary file that has no name.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lha/sys/file_buffered.h"

namespace lha {

// The copy: read at any offset, by any number of Files at once.
class SpoolStore : public RawFile {
 public:
  void write_at(uint64_t, const uint8_t*, size_t) override;  // refused: the copy is read only
  void sync() override {}
  void truncate(uint64_t) override;  // refused
};

// Reads the stream at path ("-": standard input) to its end into a new
// store, calling step with the bytes so far after each piece; step returns
// false to stop (kErrCancelled). Errors as ArchiveSpool's.
std::shared_ptr<SpoolStore> spool_stream(const std::string& path,
                                         const std::function<bool(uint64_t)>& step);

}  // namespace lha
