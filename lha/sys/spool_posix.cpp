// The spool on POSIX systems: the copy is an O_TMPFILE file in $TMPDIR (or
// /tmp), or, where the file system has no O_TMPFILE, one unlinked the moment
// it is made. Standard input that is a regular file already (`< a.lzh`) is
// read in place, from where its offset stands.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "lha/common/result.h"
#include "lha/sys/files_posix.h"
#include "lha/sys/spool.h"
#include "lha/sys/spool_store.h"

namespace lha {
namespace {

// Owns fd. Reads go through pread, which neither uses nor moves the descriptor's offset.
class PosixStore final : public SpoolStore {
 public:
  PosixStore(int fd, uint64_t base, uint64_t size, std::string shown)
      : SpoolStore(base, size, std::move(shown)), fd_(fd) {}
  ~PosixStore() override { ::close(fd_); }

 private:
  size_t read_file_at(uint64_t at, uint8_t* buf, size_t n) override {
    // Retries only when a signal interrupted the call. A short count is returned as it is, and 0
    // means the end of the file.
    for (;;) {
      ssize_t k = ::pread(fd_, buf, n, static_cast<off_t>(at));
      if (k >= 0) return static_cast<size_t>(k);
      if (errno != EINTR)
        throw Error(kErrReadInput, "cannot read the archive " + shown() + ": " + std::strerror(errno));
    }
  }

  int fd_;
};

std::string temp_folder() {
  const char* t = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return t && *t ? t : "/tmp";
}

// A new file in dir with no name; -1 and errno on failure.
int unnamed_file(const std::string& dir) {
  // With O_TMPFILE, O_EXCL means the file can never be linked to a name later.
  int fd = posix::open_unnamed(AT_FDCWD, dir.c_str(), O_RDWR | O_EXCL, 0600);
  // The named way is tried only when errno says that unnamed files are not supported; another
  // failure goes back to the caller with errno intact.
  if (fd >= 0 || !posix::no_unnamed_files(errno)) return fd;
  std::string name = dir + "/unlha-spool-XXXXXX";
  // mkostemp writes the chosen name over the X's in place, so name is then the one to unlink.
  int fd2 = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd2 >= 0) ::unlink(name.c_str());
  return fd2;
}

}  // namespace

// A path that does not exist gives false. stat follows links, so a link to a FIFO counts as a
// stream.
bool is_stream_archive(const std::string& path, bool dash_is_stdin) {
  if (path == "-") return dash_is_stdin;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::shared_ptr<SpoolStore> spool_stream(const std::string& path,
                                         const std::function<bool(uint64_t)>& step) {
  const std::string shown = stream_name(path);
  const bool is_stdin = path == "-";
  int in = is_stdin ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    throw Error(kErrOpenArchive, "cannot open the archive " + shown + ": " + std::strerror(errno));
  // Closes the input on every way out, exceptions included, but leaves descriptor 0 open, since it
  // was not opened here.
  struct Closer {
    int fd;
    bool own;
    ~Closer() {
      if (own) ::close(fd);
    }
  } closer{in, !is_stdin};
  struct stat st;
  if (::fstat(in, &st) != 0)
    throw Error(kErrOpenArchive, "cannot read the archive " + shown + ": " + std::strerror(errno));
  if (::isatty(in))
    throw Error(kErrOpenArchive, "cannot read the archive " + shown +
                                     ": it is a terminal (pipe or redirect an archive into it)");
  if (S_ISREG(st.st_mode)) {  // "-" redirected from a file: no copy needed
    // The store closes its descriptor when it ends, so it needs one of its own apart from the
    // input's.
    int fd = ::dup(in);
    if (fd < 0)
      throw Error(kErrOpenArchive, "cannot read the archive " + shown + ": " + std::strerror(errno));
    off_t at = ::lseek(in, 0, SEEK_CUR);
    uint64_t base = at > 0 ? static_cast<uint64_t>(at) : 0;
    // With the offset at 100 in a file of 1000 bytes, base is 100 and size 900. An offset at or
    // past the end gives an empty archive, not a wrapped size.
    uint64_t size = static_cast<uint64_t>(st.st_size) > base ? static_cast<uint64_t>(st.st_size) - base : 0;
    return std::make_shared<PosixStore>(fd, base, size, shown);
  }

  const std::string dir = temp_folder();
  int fd = unnamed_file(dir);
  if (fd < 0)
    throw Error(kErrWrite, "cannot create a temporary file in " + dir + " to hold " + shown + ": " +
                               std::strerror(errno));
  // The store owns fd from here, so an exception during the copy closes it and the unnamed file
  // vanishes. put may use the bare fd because store outlives the fill call.
  auto store = std::make_shared<PosixStore>(fd, 0, 0, shown);
  // A return of 0, the end of the stream, is what ends fill.
  auto read_piece = [&](uint8_t* buf, size_t n) -> size_t {
    for (;;) {
      ssize_t k = ::read(in, buf, n);
      if (k >= 0) return static_cast<size_t>(k);
      if (errno != EINTR)
        throw Error(kErrOpenArchive, "cannot read the archive " + shown + ": " + std::strerror(errno));
    }
  };
  // pwrite may take only part: if 100000 of 262144 bytes go out, the next round writes the other
  // 162144 from 100000 further on.
  auto put = [&](uint64_t at, const uint8_t* buf, size_t n) {
    while (n > 0) {
      ssize_t w = ::pwrite(fd, buf, n, static_cast<off_t>(at));
      if (w < 0) {
        if (errno == EINTR) continue;
        throw Error(kErrWrite, "cannot write the copy of " + shown + " in " + dir + ": " +
                                   std::strerror(errno));
      }
      buf += w;
      n -= static_cast<size_t>(w);
      at += static_cast<uint64_t>(w);
    }
  };
  store->fill(read_piece, put, step);
  return store;
}

}  // namespace lha
