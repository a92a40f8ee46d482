// The listing text of "l" and "v". Sorvane reads it at fixed byte columns
// (sizes 17-24 and 27-34, ratio 36-41, date 43-50, time 52-59), so every
// field has a fixed width and nothing a user controls may shift one.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lha/format/header.h"

namespace lha {

struct ListOptions {
  bool full_paths = false;  // -x1: the whole stored path, else the file name
  bool verbose = false;     // v: OS, header level, Unix mode, link target
};

// The first line of an entry: its name, printable, a folder's ending in '/'.
// A name that begins with '-' gets "./" in front, or the program would take
// it for the closing dashed line.
std::string listing_name(const Entry& e, bool full_path);

// Exactly 8 columns: the number itself below 100,000,000, else a count of
// KiB, MiB, ... with the unit letter ("  97656K"), rounded down.
std::string format_size(uint64_t v);
// Exactly 6 columns: " 45.2%", "100.0%", "999.9%" at most, "******" for an
// empty file.
std::string format_ratio(uint64_t packed, uint64_t original);

// Appends headings, the two lines per entry, the dashed lines and the totals.
void append_listing(std::string& out, const std::vector<const Entry*>& entries,
                    const ListOptions& opt);

// The same an entry at a time, for a listing printed as the archive is
// walked: the headings at once, two lines per add(), the closing dashes and
// the totals in finish(). It keeps no entry.
class ListingWriter {
 public:
  ListingWriter(std::string& out, const ListOptions& opt);
  void add(const Entry& e);
  void finish();

 private:
  std::string& out_;
  bool full_, verbose_;
  size_t count_ = 0;
  uint64_t total_original_ = 0, total_packed_ = 0;
  int64_t newest_utc_ = 0;
  std::optional<int64_t> newest_local_;  // the newest dated entry's local time
};

}  // namespace lha
