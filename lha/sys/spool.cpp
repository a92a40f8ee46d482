// The spool's shared half: one spool per thread at a time, found by the
// archive's path where the archive is opened; see spool.h.
#include "lha/sys/spool.h"

#include <vector>

#include "lha/common/result.h"
#include "lha/sys/spool_store.h"

namespace lha {
namespace {

// The newest spool on this thread, and the head of a list linked through outer_.
thread_local ArchiveSpool* current = nullptr;

// One File's view of the store, which others may read at the same time.
class SpoolView final : public RawFile {
 public:
  explicit SpoolView(std::shared_ptr<SpoolStore> store) : store_(std::move(store)) {}
  size_t read_at(uint64_t pos, uint8_t* buf, size_t n) override { return store_->read_at(pos, buf, n); }
  void write_at(uint64_t pos, const uint8_t* buf, size_t n) override { store_->write_at(pos, buf, n); }
  uint64_t size() override { return store_->size(); }
  void sync() override {}
  void truncate(uint64_t size) override { store_->truncate(size); }

 private:
  // Shared, so a File already opened stays readable after its ArchiveSpool has gone.
  std::shared_ptr<SpoolStore> store_;
};

}  // namespace

void SpoolStore::write_at(uint64_t, const uint8_t*, size_t) {
  throw Error(kErrWrite, "a spooled archive is read only");
}
void SpoolStore::truncate(uint64_t) { throw Error(kErrWrite, "a spooled archive is read only"); }

// Appends piece by piece until read_piece returns 0. size_ grows only after put has returned, so
// it never counts bytes that were not written. step gets the running total after each piece.
void SpoolStore::fill(const std::function<size_t(uint8_t*, size_t)>& read_piece,
                      const std::function<void(uint64_t, const uint8_t*, size_t)>& put,
                      const std::function<bool(uint64_t)>& step) {
  std::vector<uint8_t> buf(256 * 1024);
  while (size_t k = read_piece(buf.data(), buf.size())) {
    put(base_ + size_, buf.data(), k);
    size_ += k;
    if (!step(size_)) throw Error(kErrCancelled, "cancelled");
  }
}

std::string stream_name(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

ArchiveSpool::ArchiveSpool(const std::string& path, Progress* progress) : path_(path) {
  const std::string shown = stream_name(path);
  // Reads the whole stream before the spool is linked in. If this throws, the destructor does not
  // run, and current must still be as it was.
  store_ = spool_stream(path, [&](uint64_t done) {
    return !progress || progress->update("reading " + shown, done, 0);
  });
  outer_ = current;
  current = this;
}

// Spools on a thread are expected to end in reverse order of their making, each handing current
// back to the one before.
ArchiveSpool::~ArchiveSpool() {
  if (current == this) current = outer_;
}

std::unique_ptr<File> open_spooled(const std::string& path) {
  // Newest first, and by exact text: "./p" does not find a spool made for "p".
  for (ArchiveSpool* s = current; s; s = s->outer_)
    if (s->path_ == path) return std::make_unique<BufferedFile>(std::make_unique<SpoolView>(s->store_));
  return nullptr;
}

}  // namespace lha
