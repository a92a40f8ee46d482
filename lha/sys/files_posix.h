// What the POSIX halves of sys/ share: unnamed files (O_TMPFILE), made by
// the archive rewrite (fs_posix.cpp), extraction (folder_posix.cpp) and the
// spool (spool_posix.cpp), and the folder a path names a file in.
#pragma once
#ifndef _WIN32
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace lha::posix {

// Whether an O_TMPFILE open failed for want of unnamed files there (a file
// system without them; a few old kernels answer EISDIR, taking O_TMPFILE for
// O_DIRECTORY), not for a reason a named file would meet as well.
inline bool no_unnamed_files(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// A new file with no name in the folder dir (relative to at, as openat
// takes it), opened with flags (O_RDWR or O_WRONLY, and more) and mode.
// -1 with errno on failure; EOPNOTSUPP where the system has no O_TMPFILE.
inline int open_unnamed(int at, const char* dir, int flags, mode_t mode) {
#ifdef O_TMPFILE
  return ::openat(at, dir, O_TMPFILE | O_CLOEXEC | flags, mode);
#else
  (void)at, (void)dir, (void)flags, (void)mode;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Off once linkat(AT_EMPTY_PATH) is refused (older kernels allow it only
// with CAP_DAC_READ_SEARCH); /proc/self/fd serves then.
inline std::atomic<bool> g_link_empty_path{true};

// Links the unnamed file fd under name (relative to at): through the
// descriptor where the kernel lets its caller, else through /proc. False
// with errno on failure (EEXIST: the name is taken).
inline bool link_unnamed(int fd, int at, const char* name) {
  if (g_link_empty_path.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", at, name, AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    g_link_empty_path.store(false, std::memory_order_relaxed);
  }
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, proc.c_str(), at, name, AT_SYMLINK_FOLLOW) == 0;
}

// The folder holding path: "." for a bare name, "/" for a name in the root.
inline std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace lha::posix
#endif
