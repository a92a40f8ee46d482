// fs:: on POSIX systems: plain system calls, UTF-8 paths passed through.
#include <dirent.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "lha/common/result.h"
#include "lha/sys/file_buffered.h"
#include "lha/sys/files_posix.h"
#include "lha/sys/fs.h"

namespace lha {
namespace {

class PosixFile final : public RawFile {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { ::close(fd_); }

  size_t read_at(uint64_t pos, uint8_t* buf, size_t n) override {
    for (;;) {
      ssize_t k = ::pread(fd_, buf, n, static_cast<off_t>(pos));
      if (k >= 0) return static_cast<size_t>(k);
      if (errno != EINTR) fail(kErrReadInput, "cannot read");
    }
  }
  void write_at(uint64_t pos, const uint8_t* buf, size_t n) override {
    while (n > 0) {
      ssize_t k = ::pwrite(fd_, buf, n, static_cast<off_t>(pos));
      if (k < 0) {
        if (errno == EINTR) continue;
        fail(kErrWrite, "cannot write");
      }
      buf += k;
      n -= static_cast<size_t>(k);
      pos += static_cast<uint64_t>(k);
    }
  }
  uint64_t size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) fail(kErrReadInput, "cannot stat");
    return static_cast<uint64_t>(st.st_size);
  }
  void sync() override {
    if (::fsync(fd_) != 0 && errno != EINVAL) fail(kErrWrite, "cannot flush");
  }
  void truncate(uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail(kErrWrite, "cannot truncate");
  }
  std::optional<FileStamp> stamp() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    FileStamp s;
    s.id[0] = static_cast<uint64_t>(st.st_dev);
    s.id[1] = static_cast<uint64_t>(st.st_ino);
    s.size = static_cast<uint64_t>(st.st_size);
    s.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
  }
  bool named_by(const std::string& path) override {
    struct stat held, named;
    return ::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  }
  bool link_as(const std::string& path) override {
    return unnamed_ && posix::link_unnamed(fd_, AT_FDCWD, path.c_str());
  }
  bool unnamed_ = false;

 private:
  [[noreturn]] void fail(Result code, const char* what) {
    throw Error(code, std::string(what) + " " + path_ + ": " + std::strerror(errno));
  }
  int fd_;
  std::string path_;
};

std::unique_ptr<File> open_with(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  const int rc = ::fstat(fd, &st);
  if (rc != 0 || S_ISDIR(st.st_mode)) {
    int e = rc != 0 ? errno : EISDIR;
    ::close(fd);
    errno = e;  // for last_error_text
    return nullptr;
  }
  return std::make_unique<BufferedFile>(std::make_unique<PosixFile>(fd, path));
}

}  // namespace

namespace fs {

std::unique_ptr<File> open_read(const std::string& path) { return open_with(path, O_RDONLY); }
std::unique_ptr<File> open_read_held(const std::string& path) { return open_read(path); }

std::unique_ptr<File> create_new(const std::string& path) {
  return open_with(path, O_RDWR | O_CREAT | O_EXCL);
}

std::unique_ptr<File> open_update(const std::string& path) { return open_with(path, O_RDWR); }

std::unique_ptr<File> create_unnamed(const std::string& beside) {
  int fd = posix::open_unnamed(AT_FDCWD, posix::folder_of(beside).c_str(), O_RDWR, 0666);
  if (fd < 0) return nullptr;
  auto raw = std::make_unique<PosixFile>(fd, beside);
  raw->unnamed_ = true;
  return std::make_unique<BufferedFile>(std::move(raw));
}

FileInfo stat(const std::string& path, bool follow_links) {
  FileInfo info;
  struct stat st;
  int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return info;
  info.exists = true;
  info.is_dir = S_ISDIR(st.st_mode);
  info.is_symlink = S_ISLNK(st.st_mode);
  info.size = static_cast<uint64_t>(st.st_size);
  info.mtime = static_cast<int64_t>(st.st_mtime);
  info.unix_mode = static_cast<uint32_t>(st.st_mode);
  return info;
}

bool make_dirs(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Create each missing parent from the top down.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/' || path[i - 1] == '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool rename_replace(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool remove(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return ::rmdir(path.c_str()) == 0;
  return ::unlink(path.c_str()) == 0;
}

bool set_mtime(const std::string& path, int64_t mtime_utc) {
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;  // leave the access time alone
  ts[1].tv_sec = static_cast<time_t>(mtime_utc);
  ts[1].tv_nsec = 0;
  // Never through a link: an extracted link may point anywhere.
  return ::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW) == 0;
}

bool set_unix_mode(const std::string& path, uint32_t mode) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return true;  // links have no mode of their own here
  return ::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) == 0;
}

bool set_dos_attr(const std::string&, uint8_t) { return true; }

bool make_symlink(const std::string& target, const std::string& path) {
  return ::symlink(target.c_str(), path.c_str()) == 0;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = ::opendir(path.c_str());
  if (!d) return names;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

char separator() { return '/'; }

int64_t local_utc_offset(int64_t t) {
  time_t tt = static_cast<time_t>(t);
  struct tm tm;
  if (!::localtime_r(&tt, &tm)) return 0;
  return static_cast<int64_t>(tm.tm_gmtoff);
}

unsigned usable_cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<unsigned>(n) : 1u;
}

}  // namespace fs
}  // namespace lha
