// The walk over an archive's headers behind read_archive and walk_archive:
// from the first header to the end, reading on after damage. The checks a
// header must pass to be read after damage are in header_walk.cpp.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lha/archive/archive.h"

namespace lha::archive_detail {

// Whether e's data lies within a file of file_size bytes. Sizes are the
// archive's to claim (a 64-bit one can wrap an offset around), so no sum is
// formed before this.
inline bool fits(const Entry& e, uint64_t file_size) {
  return e.data_offset <= file_size && e.packed_size <= file_size - e.data_offset;
}

// The bytes of a header that are checked before it is parsed at all: a
// method id's dashes, a small letter after the first, a known header level;
// PMarc's CP/M self-extractor starts with a "-pms-" header over its own code,
// never an entry. p holds at least 22 bytes.
bool looks_like_header(const uint8_t* p);

class HeaderWalk {
 public:
  HeaderWalk(File& f, uint64_t file_size);

  // Walks from a.start. Each entry goes to take() (a scratch Entry, names as
  // stored; path set only where it is ASCII); a.end, a.trailing, a.damaged
  // and a.damage are filled. take() may move from the entry.
  void run(Archive& a, const std::function<void(Entry&)>& take);

  // The first header at or after `from` (and before `before`) that passes
  // every check of a header met after damage (see the .cpp), or nullopt.
  std::optional<uint64_t> find_header(uint64_t from, uint64_t before = UINT64_MAX);

  // Walks from start without reading on after damage and without taking
  // anything, at most max_entries headers: where the end mark is, when the
  // walk meets one.
  std::optional<uint64_t> plain_end(uint64_t start, size_t max_entries);

  // Whether the bytes from offset to the end are all zeros or Ctrl-Z
  // (padding from old transfer programs) and no more than a few KiB.
  bool only_padding(uint64_t offset);

 private:
  enum class Kind { kEntry, kEnd, kBad };
  Kind probe(uint64_t offset, Entry& e, std::vector<uint8_t>& buf, std::string* why);
  bool candidate_at(uint64_t offset, Entry& e, const uint8_t* p, size_t n);
  bool confirmed(const Entry& e);
  std::optional<uint64_t> next_candidate(uint64_t from, uint64_t limit, Entry& e);
  bool zeroed_header_at(uint64_t offset);
  void add_damage(Archive& a, uint64_t offset, uint64_t length, std::string why);

  // The last entry read where the previous one ended: what its data check needs.
  struct Previous {
    Method method;
    std::optional<uint16_t> crc;
    uint64_t header, data, packed, original, next;
  };
  bool data_checks(const Previous& p);
  std::optional<uint64_t> inside_short_entry(uint64_t offset);
  bool read_on_inside_short_entry(Archive& a, uint64_t& offset);
  std::optional<Previous> prev_;

  File& f_;
  const uint64_t size_;
  std::vector<uint8_t> buf_, probe_buf_, scan_;
  uint64_t budget_;         // header bytes the search may still parse
  uint64_t decode_budget_;  // bytes data_checks may still decode
  bool gave_up_ = false;
};

}  // namespace lha::archive_detail
