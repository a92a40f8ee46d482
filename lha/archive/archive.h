// Reading an archive: find where it starts (after a self-extracting stub, if
// any), walk its headers, open an entry's data.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lha/decoder.h"
#include "lha/fs.h"
#include "lha/header.h"
#include "lha/result.h"

namespace lha {

struct Archive {
  std::vector<Entry> entries;
  Charset charset = Charset::kCp932;  // decided once for the whole archive
  uint64_t start = 0;                 // offset of the first header
  uint64_t end = 0;                   // offset just past the last good entry
  // Set when the walk stopped at a damaged or truncated header; entries holds
  // what was read before it.
  Result damage = kOk;
  std::string damage_text;
};

// Reads every header of f (not the data). Throws lha::Error(kErrNotArchive)
// when no LHA header can be found at all.
Archive read_archive(File& f);

// A decoder over one entry's data; it reads f from e.data_offset on and never
// past e.packed_size.
std::unique_ptr<Decoder> open_entry(File& f, const Entry& e);

// Parses one header at offset; nullopt at the end-of-archive mark (a 0 byte)
// or end of file. Throws lha::Error(kErrBadHeader) for a damaged header.
// Entry::path is converted by a guess on that one name (read_archive uses the
// archive's charset instead).
std::optional<Entry> parse_header(File& f, uint64_t offset);
// The same for a walk over many headers: fills e (default-constructed) and
// returns false at the end mark, reuses buf between calls, and leaves
// Entry::path, symlink_target and comment for the caller to convert.
bool parse_header_raw(File& f, uint64_t offset, std::vector<uint8_t>& buf, Entry& e);

// Writes e's header at the current position of out, at header level 0, 1 or
// 2, names in charset cs. For level 0/1 packed_size is part of the header and
// must be known; the writer patches it afterwards through File when needed.
// Returns the bytes written.
uint32_t write_header(OutStream& out, const Entry& e, int level, Charset cs);

}  // namespace lha
