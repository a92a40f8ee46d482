// fs::Folder on POSIX systems: a folder held by a descriptor, and every call
// made relative to it (openat, mkdirat, fstatat, linkat, renameat), so that a
// path is resolved once, however deep it is and however many files it gets.
// O_NOFOLLOW on every open refuses a symbolic link in the way without a
// separate lstat.
//
// A new file is, where the file system has them, an unnamed one (O_TMPFILE)
// that is linked under its name only once its bytes are complete, so nothing
// half-written ever shows; elsewhere a hidden temporary renamed at the end.
// Its mode goes in at creation and its time through the open descriptor, so
// a file costs open, write, futimens, link and close.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "lha/common/result.h"
#include "lha/sys/files_posix.h"
#include "lha/sys/fs.h"

namespace lha {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

fs::FsError failed(int err) { return {fs::FsError::kFailed, errno_text(err)}; }

void set_error(fs::FsError* err, fs::FsError e) {
  if (err) *err = std::move(e);
}

std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Off once a file system answers that it has no unnamed files.
std::atomic<bool> g_tmpfile{true};

std::string temp_name() {
  static std::atomic<uint64_t> counter{0};
  uint64_t v = (static_cast<uint64_t>(::getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ull);
  static const char kHex[] = "0123456789abcdef";
  std::string s = ".unlha-";
  for (int i = 0; i < 8; ++i, v >>= 4) s += kHex[v & 15];
  return s + ".tmp";
}

class PosixNewFile final : public fs::NewFile {
 public:
  // temp empty: an unnamed file.
  PosixNewFile(int dir, int fd, std::string temp) : dir_(dir), fd_(fd), temp_(std::move(temp)) {}
  ~PosixNewFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlinkat(dir_, temp_.c_str(), 0);
  }

  void write(const uint8_t* p, size_t n) override {
    while (n > 0) {
      ssize_t k = ::write(fd_, p, n);
      if (k < 0) {
        if (errno == EINTR) continue;
        throw Error(kErrWrite, errno_text(errno));  // the caller says which file
      }
      p += k;
      n -= static_cast<size_t>(k);
    }
  }

  void set_mtime(int64_t mtime_utc) override {
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;  // the access time stays
    ts[1].tv_sec = static_cast<time_t>(mtime_utc);
    ts[1].tv_nsec = 0;
    ::futimens(fd_, ts);
  }

  bool place(const std::string& name, bool replace, uint8_t, fs::FsError* err) override {
    if (temp_.empty()) {
      // Unnamed: link it under the name, or under a temporary to rename
      // over what is there.
      std::string at = replace ? temp_name() : name;
      if (!link_as(at, err)) return false;
      if (replace) {
        temp_ = at;  // removed by the destructor if the rename fails
        if (!rename_to(name, true, err)) return false;
      }
      return close_checked(err);
    }
    // A named temporary: closed first, so a late write error is seen
    // before the name is given (and once: a taken name may be retried).
    if (fd_ >= 0 && !close_checked(err)) return false;
    return rename_to(name, replace, err);
  }

 private:
  bool link_as(const std::string& name, fs::FsError* err) {
    if (posix::link_unnamed(fd_, dir_, name.c_str())) return true;
    int e = errno;
    set_error(err, {e == EEXIST ? fs::FsError::kExists : fs::FsError::kFailed, errno_text(e)});
    return false;
  }

  bool rename_to(const std::string& name, bool replace, fs::FsError* err) {
    int rc = replace ? ::renameat(dir_, temp_.c_str(), dir_, name.c_str())
                     : ::renameat2(dir_, temp_.c_str(), dir_, name.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
      // No RENAME_NOREPLACE here: a hard link fails on an existing name too.
      rc = ::linkat(dir_, temp_.c_str(), dir_, name.c_str(), 0);
      if (rc == 0) ::unlinkat(dir_, temp_.c_str(), 0);
    }
    if (rc != 0) {
      int e = errno;
      set_error(err, {e == EEXIST ? fs::FsError::kExists : fs::FsError::kFailed, errno_text(e)});
      return false;
    }
    temp_.clear();
    return true;
  }

  bool close_checked(fs::FsError* err) {
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0 && errno != EINTR) return set_error(err, failed(errno)), false;
    return true;
  }

  int dir_, fd_;
  std::string temp_;
};

class PosixFolder final : public fs::Folder {
 public:
  // by_path: opened with O_PATH (no read permission), so calls on the folder
  // itself go through /proc.
  PosixFolder(int fd, bool by_path) : fd_(fd), by_path_(by_path) {}
  ~PosixFolder() override { ::close(fd_); }

  FileInfo look(const std::string& name) override {
    FileInfo info;
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return info;
    info.exists = true;
    info.is_dir = S_ISDIR(st.st_mode);
    info.is_symlink = S_ISLNK(st.st_mode);
    info.size = static_cast<uint64_t>(st.st_size);
    info.mtime = static_cast<int64_t>(st.st_mtime);
    info.unix_mode = static_cast<uint32_t>(st.st_mode);
    return info;
  }

  std::shared_ptr<fs::Folder> open_sub(const std::string& name, bool create, bool* made,
                                       fs::FsError* err) override {
    if (made) *made = false;
    if (create) {
      if (::mkdirat(fd_, name.c_str(), 0777) == 0) {
        if (made) *made = true;
      } else if (errno != EEXIST) {
        set_error(err, failed(errno));
        return nullptr;
      }
    }
    return open_dir(fd_, name.c_str(), err);
  }

  std::unique_ptr<fs::NewFile> new_file(uint32_t unix_mode, fs::FsError* err) override {
    const mode_t mode = static_cast<mode_t>(unix_mode & 0777);
    if (g_tmpfile.load(std::memory_order_relaxed)) {
      int fd = posix::open_unnamed(fd_, ".", O_WRONLY, mode);
      if (fd >= 0) return std::make_unique<PosixNewFile>(fd_, fd, std::string());
      if (posix::no_unnamed_files(errno))
        g_tmpfile.store(false, std::memory_order_relaxed);
      else
        return set_error(err, failed(errno)), nullptr;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
      std::string temp = temp_name();
      int fd = ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode);
      if (fd >= 0) return std::make_unique<PosixNewFile>(fd_, fd, std::move(temp));
      if (errno != EEXIST) break;
    }
    set_error(err, failed(errno));
    return nullptr;
  }

  bool make_symlink(const std::string& target, const std::string& name,
                    fs::FsError* err) override {
    if (target.find('\0') != std::string::npos) {
      set_error(err, {fs::FsError::kFailed, "the target holds a NUL"});
      return false;
    }
    if (::symlinkat(target.c_str(), fd_, name.c_str()) == 0) return true;
    set_error(err, {errno == EEXIST ? fs::FsError::kExists : fs::FsError::kFailed, errno_text(errno)});
    return false;
  }

  bool remove(const std::string& name) override {
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return ::unlinkat(fd_, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0;
  }

  bool set_own(std::optional<uint32_t> unix_mode, std::optional<int64_t> mtime,
               std::optional<uint8_t>) override {
    bool ok = true;
    const std::string self = by_path_ ? proc_path(fd_) : std::string();
    if (unix_mode) {
      mode_t m = static_cast<mode_t>(*unix_mode & 07777);
      ok = (by_path_ ? ::chmod(self.c_str(), m) : ::fchmod(fd_, m)) == 0 && ok;
    }
    if (mtime) {
      struct timespec ts[2];
      ts[0].tv_sec = 0;
      ts[0].tv_nsec = UTIME_OMIT;
      ts[1].tv_sec = static_cast<time_t>(*mtime);
      ts[1].tv_nsec = 0;
      ok = (by_path_ ? ::utimensat(AT_FDCWD, self.c_str(), ts, 0) : ::futimens(fd_, ts)) == 0 && ok;
    }
    return ok;
  }

  // A folder below dir, never through a link. A folder we may search but
  // not read still opens, by path only.
  static std::shared_ptr<fs::Folder> open_dir(int dir, const char* name, fs::FsError* err) {
    const int flags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(dir, name, O_RDONLY | flags);
    bool by_path = false;
    if (fd < 0 && errno == EACCES) {
      fd = ::openat(dir, name, O_PATH | flags);
      by_path = true;
    }
    if (fd >= 0) return std::make_shared<PosixFolder>(fd, by_path);
    int e = errno;
    struct stat st;
    if ((e == ELOOP || e == ENOTDIR) && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      set_error(err, {S_ISLNK(st.st_mode) ? fs::FsError::kLink : fs::FsError::kNotFolder,
                      errno_text(e)});
    } else {
      set_error(err, failed(e));
    }
    return nullptr;
  }

 private:
  int fd_;
  bool by_path_;
};

}  // namespace

namespace fs {

std::shared_ptr<Folder> open_folder(const std::string& path, bool create, bool* made,
                                    FsError* err) {
  if (made) *made = false;
  if (create) {
    struct stat st;
    bool existed = ::stat(path.c_str(), &st) == 0;
    if (!existed && !make_dirs(path)) {
      set_error(err, failed(errno));
      return nullptr;
    }
    if (made) *made = !existed;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    set_error(err, {e == ENOTDIR ? FsError::kNotFolder : FsError::kFailed, errno_text(e)});
    return nullptr;
  }
  return std::make_shared<PosixFolder>(fd, false);
}

uint32_t umask_bits() {
  // Read where the kernel shows it (Linux 4.7 on): setting it to read it
  // back would change it for every thread for a moment.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<uint32_t>(std::stoul(line.substr(6), nullptr, 8));
  mode_t m = ::umask(022);
  ::umask(m);
  return static_cast<uint32_t>(m);
}

std::string last_error_text() { return errno_text(errno); }

}  // namespace fs
}  // namespace lha
