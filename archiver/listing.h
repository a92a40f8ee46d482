// The listing text of "l <archive> -x1" turned into the list's rows: one
// 63-byte row per entry, in the archive's order, then the totals row.
//
// The text, split at line feeds, read at fixed byte columns (1-based):
//   ...anything...
//   ----------- (opening dashed line: holds the first "--")
//   DOCS/README.TXT                      entry, line 1: the stored name
//   .......  orig(17-24)  packed(27-34) ratio(36-41) date(43-50) time(52-59)
//   ...more entries, two lines each...
//   ----------- (closing line: the first entry boundary starting with "-")
//     totals(3-14) ... the same five fields
#pragma once
#include <string>
#include <vector>

#include "archiver/names.h"

namespace sorvane {

struct Listing {
  std::vector<std::string> rows;   // entry rows, then the totals row if any
  std::vector<std::string> names;  // the stored name of each entry row
};

// Parses text (the library's output up to its NUL). Text that lacks its
// dashed lines or is cut ends the parse with the whole entries read so far;
// the totals row comes only with a totals line. Sizes are grouped with
// `separator`, the system's (CP932 bytes): a size field holds at most 8
// digits, so two separators of two bytes still fit its 12 columns; a longer
// separator is not used at all, so that no number loses a digit.
Listing ParseListingText(const std::string& text, PrefixTable& prefixes,
                         const std::string& separator = ",");

// "#,##0" of the number the field spells ("   12345" -> "12,345", "" -> "0"),
// the thousands grouped with `separator` ("" groups nothing).
std::string FormatCount(const std::string& field, const std::string& separator = ",");

// The entry name a row stands for: its first 12 bytes, spaces trimmed.
std::string RowEntryName(const std::string& row);

// The library's text in its output area: the bytes before the first NUL.
std::string OutputText(const std::string& buffer);

}  // namespace sorvane
