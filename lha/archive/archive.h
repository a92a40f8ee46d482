// Reading an archive: find where it starts (after a self-extracting stub, if
// any), walk its headers, open an entry's data.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lha/common/result.h"
#include "lha/decode/decoder.h"
#include "lha/format/header.h"
#include "lha/format/header_io.h"
#include "lha/sys/fs.h"

namespace lha {

// A stretch of the file no entry could be read from, or (for an entry the
// file cuts short) the entry's header and what there is of its data.
struct Damage {
  uint64_t offset = 0;
  uint64_t length = 0;
  std::string why;
};

// Places of damage kept with their reasons. An archive damaged in more
// places than that (a chain of them, each a few bytes long) still counts
// them all, in the time and memory a sound archive of its size takes.
constexpr size_t kDamageKept = 1000;

struct Archive {
  std::vector<Entry> entries;
  Charset charset = Charset::kCp932;  // decided once for the whole archive
  uint64_t start = 0;                 // offset of the first header
  uint64_t end = 0;                   // offset just past the last entry read
  size_t count = 0;                   // entries read (walk_archive keeps none)
  // kErrDamaged when any part of the file could not be read as the archive
  // it should be: `damaged` says where and why, in file order (the first
  // kDamageKept places; damage_places counts them all), damage_text the
  // first of them. The entries are every one that could be read.
  Result damage = kOk;
  std::string damage_text;
  std::vector<Damage> damaged;
  size_t damage_places = 0;
  // Bytes after the end that hold no entry: padding, a program's tail. Not
  // damage.
  uint64_t trailing = 0;
  // What reading the headers took: bytes read (each time they were read),
  // bytes searched for a header (in what was read), bytes decoded to tell
  // whether an entry's data ended early; their sum is at most
  // archive_detail::kWorkMaxPerByte per byte of the file (header_walk.h).
  // And the bytes of the file itself that were read for them.
  struct Work {
    uint64_t read = 0, searched = 0, decoded = 0, fetched = 0;
    uint64_t total() const { return read + searched + decoded; }
  } work;
};

// Reads every header of f (not the data), reading on after damage (see
// header_walk.cpp). An empty file is an empty archive. Throws
// lha::Error(kErrNotArchive) when no LHA header can be found at all, and
// kErrBadHeader when the file starts with a header that is damaged and no
// entry can be read.
Archive read_archive(File& f);

// The charset read_archive decides for these entries, from their stored
// names and OS ids.
Charset guess_archive_charset(const std::vector<Entry>& entries);

// The same walk, handing each entry to visit in archive order instead of
// keeping it (names converted with the archive's charset, as read_archive
// converts them), so memory stays small whatever the number of entries: an
// entry is visited as the walk reaches it while every name so far is ASCII;
// from the first other name on only the headers' offsets are kept, and those
// headers are read again for visit once the charset is known. Returns the
// archive without entries.
Archive walk_archive(File& f, const std::function<void(const Entry&)>& visit);

// The damage of a, one line per place ("damage at offset 1234 (300 bytes):
// why"), then "damaged archive: N entries read, ..."; empty when a is sound.
std::string damage_report(const Archive& a);

// A decoder over one entry's data; it reads f from e.data_offset on and never
// past e.packed_size.
std::unique_ptr<Decoder> open_entry(File& f, const Entry& e);

}  // namespace lha
