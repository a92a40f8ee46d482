// write_platform.h on POSIX systems: identity by device and inode.
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "lha/write_platform.h"

namespace lha {

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<std::string> read_link(const std::string& path) {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    if (buf.size() >= 65536) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

InputDetails input_details(const std::string& path) {
  InputDetails d;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    d.unix_uid = static_cast<uint32_t>(st.st_uid);
    d.unix_gid = static_cast<uint32_t>(st.st_gid);
  }
  return d;
}

}  // namespace lha
