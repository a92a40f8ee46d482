// Writing archives without ever losing one. A changed archive is written in
// full beside the old one and put in its place by a rename only once it is
// complete and on the disk; until then the old file is never opened for
// writing. Unchanged entries are copied across as raw header and data bytes,
// never decoded and encoded again.
//
// Where the file system has unnamed files (Linux: O_TMPFILE) the new archive
// is one until commit() links it under a temporary name and renames that over
// the old, so a writer killed even by SIGKILL leaves nothing but in that
// instant; elsewhere it is "ARCHIVE.XXXXXXXX.tmp" from the start, removed on
// a failure, a Cancel or an interrupt (interrupt.h). Writers of one archive
// take its lock (write_lock.h, lock_writers) before they read it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lha/archive/archive.h"
#include "lha/common/progress.h"
#include "lha/encode/encoder.h"
#include "lha/format/header.h"
#include "lha/sys/fs.h"
#include "lha/sys/interrupt.h"
#include "lha/sys/write_lock.h"

namespace lha {

// Counts the bytes a command has worked through and asks the Progress, if
// any, whether to go on.
class ProgressMeter {
 public:
  ProgressMeter(Progress* p, uint64_t total) : progress_(p), total_(total) {}
  // Adds n bytes done on `name`; throws Error(kErrCancelled) on Cancel.
  void advance(const std::string& name, uint64_t n);
  uint64_t done() const { return done_; }
  // Moves the count back (a file read a second time); reports stay
  // monotonic, the count catches up before it shows again.
  void rewind_to(uint64_t done) { done_ = done; }

 private:
  Progress* progress_;
  uint64_t total_;
  uint64_t done_ = 0;
  uint64_t shown_ = 0;
};

// Waits for the writers' lock of archive (write_lock.h) and holds it while
// it lives: from before the archive is read until the new one is in place.
// After half a second of waiting `say` is told "waiting for another command
// writing ARCHIVE" once (nullptr: nothing said), and progress, if any, hears
// the same each time it is asked whether to go on (its Cancel ends the
// wait: Error(kErrCancelled)). UNLHA_WAIT=SECONDS bounds the wait (0: do not
// wait); past it, Error(kErrBusy) and nothing touched. With no limit it waits
// as long as the other writer writes. A folder where no lock file can be
// made (read-only) gets no lock: nothing can be written there anyway.
std::unique_ptr<WriteLock> lock_writers(const std::string& archive, Progress* progress,
                                        const std::function<void(const std::string&)>& say);

class ArchiveRewrite {
 public:
  // Creates the new file (unnamed, or the temporary) next to target.
  // Throws Error(kErrWrite).
  explicit ArchiveRewrite(const std::string& target);
  // Without commit() the temporary file goes and the target stays as it was.
  ~ArchiveRewrite();
  ArchiveRewrite(const ArchiveRewrite&) = delete;
  ArchiveRewrite& operator=(const ArchiveRewrite&) = delete;

  File& out() { return *out_; }

  // Copies bytes [begin, end) of src: a stub before the first header, an
  // unchanged entry.
  void copy_range(File& src, uint64_t begin, uint64_t end, const std::string& name,
                  ProgressMeter& pm);
  void copy_entry(File& src, const Entry& e, ProgressMeter& pm);

  // The 0 byte that ends the archive.
  void write_end_mark();

  // Flushes to the disk, closes and renames over the target, which keeps
  // its Unix permission bits (or gets `mode` when given), then puts the
  // rename on the disk too (sync_folder_of). On Windows nothing may hold the
  // target open. Throws Error(kErrWrite) when the new archive could not be
  // put in place; false when it is in place but its folder could not be
  // flushed, so the rename might not survive a power loss.
  bool commit(std::optional<uint32_t> mode = std::nullopt);

 private:
  // "ARCHIVE.XXXXXXXX.tmp", new, its name in temp_ and held for an
  // interrupt. Throws Error(kErrWrite).
  std::unique_ptr<File> create_named_temp();
  void copy_to_named();

  std::string target_;
  std::string temp_;  // the new file's name; empty while it has none
  std::unique_ptr<File> out_;
  RemovedOnInterrupt on_interrupt_;  // temp_, while it is there
  bool committed_ = false;
};

// A damaged archive is never rewritten: the bytes that could not be read,
// which a better tool might still read, would be lost. Throws
// Error(a.damage) naming the archive, the first damage and the way out.
void refuse_damaged(const Archive& a, const std::string& path);

struct EntryWriteOptions {
  Method method = Method::kLh5;  // kLh0: store
  Level level = Level::kDefault;
  int header_level = 2;
  Charset charset = Charset::kCp932;
};

// One file entry at the current position of out: the header, the data of
// `source` compressed, or stored when compression does not make it smaller,
// then the header again with the real sizes and CRC. e brings the name,
// times, attributes and OS id; its sizes, method and CRC are filled in here.
// An unreadable source throws Error(kErrReadInput) naming `shown`.
// Returns the entry as written.
Entry write_file_entry(File& out, Entry e, const std::string& source, const std::string& shown,
                       const EntryWriteOptions& o, ProgressMeter& pm);

// A folder (-lhd-) or symlink entry: a header and no data.
Entry write_empty_entry(File& out, Entry e, const EntryWriteOptions& o, ProgressMeter& pm);

}  // namespace lha
