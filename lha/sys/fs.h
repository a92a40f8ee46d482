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

// What tells that a file changed between two looks at it: its identity, its
// size and its times at full resolution (POSIX: also the status-change time,
// which every write and every rename moves). Equal stamps: the same bytes,
// as far as the OS can tell.
struct FileStamp {
  uint64_t id[2] = {};  // device and inode; volume serial and file index
  uint64_t size = 0;
  // ns since 1970 (POSIX); FILETIMEs on Windows. `changed` is the change
  // time everywhere (POSIX ctime; Windows ChangeTime, which writes and time
  // changes move), from file_stamp and File::stamp alike.
  int64_t modified = 0, changed = 0;
  bool operator==(const FileStamp&) const = default;
};

class File : public InStream, public OutStream {
 public:
  virtual uint64_t size() = 0;
  virtual void seek(uint64_t pos) = 0;
  virtual uint64_t tell() = 0;
  virtual void flush() = 0;  // to the disk (fsync / FlushFileBuffers)
  virtual void truncate(uint64_t size) = 0;
  // The stamp of the open file itself, so that it is the one read from and
  // not whatever its path names a moment later; compare it only with another
  // File's stamp. Windows gives the file index, size, last-write and change
  // times, and no volume serial: the same path names the same volume, and
  // Wine takes 0.3-0.5 ms to look the serial up, against a few microseconds
  // for the rest. nullopt when the file cannot tell (one in memory).
  virtual std::optional<FileStamp> stamp() { return std::nullopt; }
  // Whether `path` names this open file still, told without opening it: on
  // POSIX by device and inode; on Windows by its size and its last-write and
  // creation times, which a file put in its place differs in (a Windows
  // program cannot put one there while the file is held: open_read_held).
  virtual bool named_by(const std::string&) { return false; }
  // Gives a file made by fs::create_unnamed the name path, which must not
  // be taken; the file stays open. False when it cannot (errno / last error
  // says why) or the file is no unnamed one.
  virtual bool link_as(const std::string&) { return false; }
};

// Up to n bytes of f from offset on, fewer only at the end of the file.
inline size_t read_at(File& f, uint64_t offset, uint8_t* buf, size_t n) {
  f.seek(offset);
  size_t done = 0;
  while (done < n) {
    size_t k = f.read(buf + done, n - done);
    if (k == 0) break;
    done += k;
  }
  return done;
}

struct FileInfo {
  bool exists = false;
  bool is_dir = false;
  bool is_symlink = false;
  bool alias = false;              // Windows: the name reached a file of another name (8.3)
  uint64_t size = 0;
  int64_t mtime = 0;               // seconds since 1970, UTC
  uint32_t unix_mode = 0;          // native only
  uint8_t dos_attr = 0;            // Windows only
};

namespace fs {

// Why a call on a Folder failed: what stood in the way, or the system's own
// words for the failure (strerror, FormatMessage).
struct FsError {
  enum Kind { kNone, kExists, kLink, kNotFolder, kFailed } kind = kNone;
  std::string reason;
};

class NewFile;

// A folder that extraction writes into, held open: on POSIX a descriptor,
// and every name is looked up from it alone (the *at() calls), so a path is
// walked once however many files it gets; on Windows its full path. Names
// are single components. Nothing here follows a symbolic link (or, on
// Windows, any reparse point). Safe to use from several threads at once.
class Folder {
 public:
  virtual ~Folder() = default;
  // What name is now, itself (a link is a link).
  virtual FileInfo look(const std::string& name) = 0;
  // The folder name in this one, made first when create and missing (*made
  // then says so; new folders get 0777 less the umask). nullptr on failure:
  // err says kLink, kNotFolder (a file is there) or kFailed.
  virtual std::shared_ptr<Folder> open_sub(const std::string& name, bool create, bool* made,
                                           FsError* err) = 0;
  // A file with no name yet (or a hidden temporary one), for place() to name
  // once its bytes are complete. POSIX: created with unix_mode & 0777 less
  // the umask. nullptr on failure.
  virtual std::unique_ptr<NewFile> new_file(uint32_t unix_mode, FsError* err) = 0;
  // The target is taken whole: one holding a NUL is refused.
  virtual bool make_symlink(const std::string& target, const std::string& name, FsError* err) = 0;
  virtual bool remove(const std::string& name) = 0;
  // The folder's own permissions (POSIX, applied as given), modification
  // time and DOS attributes (Windows), each when given.
  virtual bool set_own(std::optional<uint32_t> unix_mode, std::optional<int64_t> mtime,
                       std::optional<uint8_t> dos_attr) = 0;
};

class NewFile : public OutStream {
 public:
  // write() throws Error(kErrWrite) with the system's reason alone.
  virtual void set_mtime(int64_t mtime_utc) = 0;
  // Gives the file its name in its folder: with replace over what is there,
  // else failing with kExists when the name is taken. dos_attr: Windows
  // only. A NewFile destroyed unplaced leaves nothing behind.
  virtual bool place(const std::string& name, bool replace, uint8_t dos_attr, FsError* err) = 0;
};

// The folder at path (links followed: the caller named it), made with its
// parents when create and missing (*made then says so).
std::shared_ptr<Folder> open_folder(const std::string& path, bool create, bool* made,
                                    FsError* err);
// The permission bits new files and folders lose (POSIX umask; 0 on Windows).
uint32_t umask_bits();
// The system's words for the last failure of this thread.
std::string last_error_text();

// All throw lha::Error(kErrOpenArchive / kErrWrite / kErrReadInput) where noted.
std::unique_ptr<File> open_read(const std::string& path);       // nullptr when it cannot be opened
// open_read for a file held open between uses: on Windows no other program
// may rename, delete or replace it while it is open (writing it still may).
std::unique_ptr<File> open_read_held(const std::string& path);
std::unique_ptr<File> create_new(const std::string& path);      // fails if it exists; nullptr on failure
// A file with no name, read+write, in the folder of `beside` (O_TMPFILE), so
// that nothing is left of it if the process dies before File::link_as names
// it. nullptr where the system or the file system has no such files.
std::unique_ptr<File> create_unnamed(const std::string& beside);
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
