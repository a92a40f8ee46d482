// An archive that is not a regular file: standard input given as "-", a
// pipe, a FIFO, a process substitution (/dev/fd/N), a character device. It
// can be read once, from the front, while the reader seeks: the header walk
// reads on after damage and reads some headers twice, and x reads the data
// after the walk. So such an archive is copied whole into a temporary file
// of its own first and read from there. The copy has no name where the
// system allows (Linux: O_TMPFILE; other POSIX systems: unlinked as soon as
// it is made; Windows: deleted when closed), so nothing of it outlives the
// process, however it ends.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "lha/common/progress.h"
#include "lha/sys/fs.h"

namespace lha {

// Whether `path` must be spooled: "-" when dash_is_stdin, or a path that is
// there and is neither a regular file nor a folder.
bool is_stream_archive(const std::string& path, bool dash_is_stdin);

// How a stream archive is named in messages: "standard input" for "-".
std::string stream_name(const std::string& path);

// The spooled copy, the raw half of a File over it (spool_posix.cpp,
// spool_win32.cpp).
class SpoolStore;

// The stream at `path` read whole; while this lives, open_spooled(path) on
// the same thread gives a File over the copy. Reports to progress as it
// reads (the stream's size is not known: total 0) and throws
// Error(kErrCancelled) when asked to stop, kErrOpenArchive when the stream
// cannot be opened or read, kErrWrite when the copy cannot be made or
// written (with the folder and the system's reason).
class ArchiveSpool {
 public:
  ArchiveSpool(const std::string& path, Progress* progress);
  ~ArchiveSpool();
  ArchiveSpool(const ArchiveSpool&) = delete;
  ArchiveSpool& operator=(const ArchiveSpool&) = delete;

 private:
  friend std::unique_ptr<File> open_spooled(const std::string& path);
  std::string path_;
  std::shared_ptr<SpoolStore> store_;
  ArchiveSpool* outer_ = nullptr;  // the one it replaced on this thread
};

// A File over this thread's spool of `path`, or nullptr when there is none:
// where an archive is opened, the first look.
std::unique_ptr<File> open_spooled(const std::string& path);

}  // namespace lha
