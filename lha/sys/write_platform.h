// What the write side needs from the OS beyond fs.h: whether two paths name
// the same file (so an archive is never added to itself), and the details of
// an input that FileInfo does not carry (Unix owner, Windows FILETIMEs).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "lha/sys/fs.h"

namespace lha {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// A folder separator in a path the OS gave us.
inline bool is_path_sep(char c) { return c == '/' || (kWindows && c == '\\'); }

// True when both paths exist and are the same file: same device and inode,
// or same volume and file index on Windows. Links and other spellings of a
// path compare equal.
bool same_file(const std::string& a, const std::string& b);

struct InputDetails {
  std::optional<uint32_t> unix_uid, unix_gid;
  std::optional<uint64_t> win_ctime, win_mtime, win_atime;  // FILETIME
};

// The target of a symbolic link; nullopt when path is none (always on
// Windows, where links are followed instead).
std::optional<std::string> read_link(const std::string& path);

// Best effort: what can be read is filled in, the rest stays empty.
InputDetails input_details(const std::string& path);

// The stamp (fs.h) of the file path names; nullopt when it cannot be looked at.
std::optional<FileStamp> file_stamp(const std::string& path, bool follow_links);

// Puts a rename in the folder holding path on the disk, so the folder keeps
// the new name over a power loss (POSIX: fsync of the folder; Windows renames
// with write-through, so nothing is left to do). False when it failed.
bool sync_folder_of(const std::string& path);

// The environment variable name; nullopt when unset. On Windows from the
// process's own block, which SetEnvironmentVariable changes (a DLL's C
// runtime keeps a copy of its own).
std::optional<std::string> environment_value(const char* name);

}  // namespace lha
