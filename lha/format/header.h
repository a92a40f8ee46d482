// An archive entry as its header describes it, for every header level.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lha/format/method.h"

namespace lha {

// The character set names in an archive are stored in.
enum class Charset : uint8_t { kCp932, kUtf8, kEucJp };

// Whether the name came from the UTF-16LE extended headers (0x44 file, 0x45
// folder) that Windows archivers write beside the code-page name, or why
// those could not be used (the name then comes from the other fields).
enum class Utf16Name : uint8_t { kNone, kUsed, kOddLength, kUnpairedSurrogate, kNul };

struct Entry {
  char method_id[6] = {};          // "-lh5-" as stored, NUL-terminated
  Method method = Method::kUnknown;
  uint8_t level = 0;               // header level 0..3
  uint8_t os_id = 0;               // 'M' MS-DOS, 'U' Unix, 'W' Windows ...
  uint64_t packed_size = 0;
  uint64_t original_size = 0;
  std::string raw_path;            // stored bytes, folders joined with '/', as in the archive
  std::string path;                // raw_path in UTF-8 (see Charset), '/' between folders
  // Folder entries: -lhd- (not a symlink) or a stored name ending in '/'. Their
  // raw_path and path carry no trailing '/'.
  bool is_dir = false;
  // kUsed: path and symlink_target come from UTF-16 and are set by the
  // reader; raw_path and raw_symlink_target then hold them in UTF-8 too.
  Utf16Name utf16 = Utf16Name::kNone;
  std::string symlink_target;      // UTF-8, non-empty for a Unix symlink entry
  std::string comment;             // UTF-8
  std::string raw_symlink_target;  // as stored (filled by the reader only)
  std::string raw_comment;         // as stored (filled by the reader only)
  uint8_t dos_attr = 0x20;
  int64_t mtime = 0;               // seconds since 1970 (UTC for level 2+, local for DOS times)
  bool mtime_is_local = false;     // level 0/1 DOS stamp: wall-clock time, no zone
  std::optional<uint16_t> crc;     // CRC-16 of the original data; none in a short level-0 header
  std::optional<uint32_t> unix_mode;
  std::optional<uint32_t> unix_uid, unix_gid;
  std::string unix_user, unix_group;
  std::optional<uint64_t> win_ctime, win_mtime, win_atime;  // FILETIME
  uint64_t header_offset = 0;      // where the header begins in the file
  uint64_t data_offset = 0;        // where the packed data begins
  uint32_t header_size = 0;        // bytes from header_offset to data_offset
};

}  // namespace lha
