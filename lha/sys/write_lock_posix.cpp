// write_lock.h on POSIX: an open-file-description lock (F_OFD_SETLK), which
// is dropped with the descriptor and so with the process, and which also
// conflicts with the POSIX record locks Wine's server takes for LockFileEx:
// unlha.exe under Wine and a native unlha keep out of each other's way.
// flock where the kernel has no OFD locks.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lha/sys/files_posix.h"
#include "lha/sys/fs.h"
#include "lha/sys/interrupt.h"
#include "lha/sys/write_lock.h"

namespace lha {
namespace {

class PosixWriteLock final : public WriteLock {
 public:
  PosixWriteLock(int fd, std::string path) : fd_(fd), path_(std::move(path)), on_interrupt_(path_) {}
  ~PosixWriteLock() override {
    on_interrupt_.release();
    // Removed while still held: whoever waits on it wakes to find it gone.
    struct stat held, named;
    if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      ::unlink(path_.c_str());
    ::close(fd_);
  }

 private:
  int fd_;
  std::string path_;
  RemovedOnInterrupt on_interrupt_;  // an interrupted holder lets go the same way
};

// 0: taken; EAGAIN: busy; else the error.
int lock_now(int fd) {
#ifdef F_OFD_SETLK
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return EAGAIN;
  if (errno != EINVAL) return errno;
#endif
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  return errno == EWOULDBLOCK ? EAGAIN : errno;
}

// The lock file, made or opened for writing (an OFD write lock needs it). A
// new one may be written by whoever may write the folder, as far as the
// umask lets: in a folder shared by a group, so is its lock. -1: errno says.
int open_lock_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) {
    struct stat folder;
    if (::stat(posix::folder_of(path).c_str(), &folder) == 0) {
      mode_t mode = 0666 & ~static_cast<mode_t>(fs::umask_bits());
      if (folder.st_mode & S_IWGRP) mode |= 0060;
      ::fchmod(fd, mode);
    }
    return fd;
  }
  if (errno != EEXIST) return -1;
  fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) errno = EAGAIN;  // removed between the two: again
  return fd;
}

// Whether someone holds the lock file, which we may not open for writing.
bool held_by_another(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = false;
#ifdef F_OFD_GETLK
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
#endif
  ::close(fd);
  return held;
}

}  // namespace

LockTry try_write_lock(const std::string& archive, std::unique_ptr<WriteLock>* held) {
  const std::string path = write_lock_path(archive);
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = open_lock_file(path);
    if (fd < 0) {
      const int err = errno;
      if (err == EAGAIN) continue;
      // One we may not write (another user's, made under a stricter umask)
      // is busy while its maker holds it; left over, it locks nothing.
      if (err == EACCES && held_by_another(path)) return LockTry::kBusy;
      return err == EINTR ? LockTry::kBusy : LockTry::kNoLockFile;
    }
    const int rc = lock_now(fd);
    if (rc != 0) {
      ::close(fd);
      return rc == EAGAIN ? LockTry::kBusy : LockTry::kNoLockFile;
    }
    // Taken: but of the file the path names still, or of one its last
    // holder removed as it let go?
    struct stat locked, named;
    if (::fstat(fd, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      *held = std::make_unique<PosixWriteLock>(fd, path);
      return LockTry::kTaken;
    }
    ::close(fd);
  }
  return LockTry::kBusy;
}

}  // namespace lha
