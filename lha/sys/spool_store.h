// The platform half of the spool (spool.h): what is a stream, and the copy
// of one in a temporary file that has no name.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lha/sys/file_buffered.h"

namespace lha {

// The copy: read at any offset, by any number of Files at once. Its bytes
// start at base of the file under it (standard input redirected from a file
// is read in place, from where its offset stood).
class SpoolStore : public RawFile {
 public:
  SpoolStore(uint64_t base, uint64_t size, std::string shown)
      : base_(base), size_(size), shown_(std::move(shown)) {}
  size_t read_at(uint64_t pos, uint8_t* buf, size_t n) final {
    if (pos >= size_) return 0;
    if (n > size_ - pos) n = static_cast<size_t>(size_ - pos);
    return read_file_at(base_ + pos, buf, n);
  }
  uint64_t size() final { return size_; }
  void write_at(uint64_t, const uint8_t*, size_t) override;  // refused: the copy is read only
  void sync() override {}
  void truncate(uint64_t) override;  // refused

  // The stream copied in, piece by piece, behind what the copy holds:
  // read_piece gives up to n bytes of the stream (0 at its end), put writes
  // them at the copy's end (its offset in the file given). step hears the
  // bytes so far after each piece and returns false to stop
  // (Error(kErrCancelled)).
  void fill(const std::function<size_t(uint8_t* buf, size_t n)>& read_piece,
            const std::function<void(uint64_t at, const uint8_t* buf, size_t n)>& put,
            const std::function<bool(uint64_t)>& step);

 protected:
  // Up to n bytes at offset at of the file under the copy; throws
  // Error(kErrReadInput) naming shown().
  virtual size_t read_file_at(uint64_t at, uint8_t* buf, size_t n) = 0;
  const std::string& shown() const { return shown_; }

 private:
  uint64_t base_, size_;
  std::string shown_;
};

// Reads the stream at path ("-": standard input) to its end into a new
// store, calling step with the bytes so far after each piece; step returns
// false to stop (kErrCancelled). Errors as ArchiveSpool's.
std::shared_ptr<SpoolStore> spool_stream(const std::string& path,
                                         const std::function<bool(uint64_t)>& step);

}  // namespace lha
