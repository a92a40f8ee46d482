// Reading an archive: find where it starts (after a self-extracting stub, if
// any), walk its headers, open an entry's data.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lha/common/result.h"
#include "lha/decode/decoder.h"
#include "lha/format/header.h"
#include "lha/format/header_io.h"
#include "lha/sys/fs.h"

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

// The charset read_archive decides for these entries, from their stored
// names and OS ids.
Charset guess_archive_charset(const std::vector<Entry>& entries);

// A decoder over one entry's data; it reads f from e.data_offset on and never
// past e.packed_size.
std::unique_ptr<Decoder> open_entry(File& f, const Entry& e);

}  // namespace lha
