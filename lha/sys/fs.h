// The file access the engine needs, behind one small interface. Paths are
// UTF-8 inside the engine; the Windows implementation converts to UTF-16 so
// that any name works whatever the system code page.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lha/common/stream.h"

namespace lha {

class File : public InStream, public OutStream {
 public:
  virtual uint64_t size() = 0;
  virtual void seek(uint64_t pos) = 0;
  virtual uint64_t tell() = 0;
  virtual void flush() = 0;  // to the disk (fsync / FlushFileBuffers)
  virtual void truncate(uint64_t size) = 0;
};

struct FileInfo {
  bool exists = false;
  bool is_dir = false;
  bool is_symlink = false;
  uint64_t size = 0;
  int64_t mtime = 0;               // seconds since 1970, UTC
  uint32_t unix_mode = 0;          // native only
  uint8_t dos_attr = 0;            // Windows only
};

namespace fs {

// All throw lha::Error(kErrOpenArchive / kErrWrite / kErrReadInput) where noted.
std::unique_ptr<File> open_read(const std::string& path);       // nullptr when it cannot be opened
std::unique_ptr<File> create_new(const std::string& path);      // fails if it exists; nullptr on failure
std::unique_ptr<File> open_update(const std::string& path);     // read+write, existing file
FileInfo stat(const std::string& path, bool follow_links = false);
bool make_dirs(const std::string& path);                        // true if it exists as a folder after
bool rename_replace(const std::string& from, const std::string& to);  // atomic where the OS allows
bool remove(const std::string& path);
bool set_mtime(const std::string& path, int64_t mtime_utc);
bool set_unix_mode(const std::string& path, uint32_t mode);     // no-op on Windows
bool set_dos_attr(const std::string& path, uint8_t attr);       // no-op off Windows
bool make_symlink(const std::string& target, const std::string& path);
// Names in a folder (not "." and ".."), sorted.
std::vector<std::string> list_dir(const std::string& path);
char separator();                                               // '\\' on Windows, '/' elsewhere
// Offset from UTC of local time at t, in seconds (for DOS timestamps).
int64_t local_utc_offset(int64_t t);
// Processors this process may run on (its affinity mask, which taskset and
// job objects narrow; hardware_concurrency counts the machine's), at least 1.
unsigned usable_cores();

}  // namespace fs
}  // namespace lha
