// Reading and writing one header, at every header level. The archive walk
// (lha/archive) calls these; so do the tools that patch a single header.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "lha/common/stream.h"
#include "lha/format/header.h"
#include "lha/sys/fs.h"

namespace lha {

// Parses one header at offset; nullopt at the end-of-archive mark (a 0 byte)
// or end of file. Throws lha::Error(kErrBadHeader) for a damaged header.
// Entry::path is converted by a guess on that one name (read_archive uses the
// archive's charset instead).
std::optional<Entry> parse_header(File& f, uint64_t offset);
// The same for a walk over many headers: fills e (reset to a default Entry
// first, where a header begins) and returns false at the end mark, reuses
// buf between calls, and leaves Entry::path, symlink_target and comment for
// the caller to convert (but a name from UTF-16, Entry::utf16 == kUsed,
// comes with path and target set).
bool parse_header_raw(File& f, uint64_t offset, std::vector<uint8_t>& buf, Entry& e);
// The same without an exception for a damaged header, for the walk after
// damage, which meets one at every damaged place: kBad sets *why to the
// reason (a string that lives as long as the program).
enum class HeaderRead { kEnd, kEntry, kBad };
HeaderRead read_header_raw(File& f, uint64_t offset, std::vector<uint8_t>& buf, Entry& e,
                           const char** why);

// Writes e's header at the current position of out, at header level 0, 1 or
// 2, names in charset cs. For level 0/1 packed_size is part of the header and
// must be known; the writer patches it afterwards through File when needed.
// Returns the bytes written.
uint32_t write_header(OutStream& out, const Entry& e, int level, Charset cs);
// The level write_header writes e at when asked for `level`: a symbolic
// link asked for at level 0 is written at level 1 (level 0 keeps no mode,
// so no reader would make a link of it).
int header_level_for(const Entry& e, int level);

}  // namespace lha
