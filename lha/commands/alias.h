// The names Sorvane shows for entries, computed the way the program computes
// them from our listing, so that a shortened name it hands back ("x -c arc
// D:\OUT\ LONGFI~1.TXT") finds its entry. All of it works on CP932 bytes,
// because the program cuts and measures those.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lha/format/header.h"

namespace lha {

// Numbers the shortened names of one listing: how often each prefix has been
// seen, exact byte comparison.
class PrefixCounter {
 public:
  int count(const std::string& prefix);

 private:
  std::vector<std::pair<std::string, int>> seen_;
};

// CP932 character boundaries: a lead byte (0x81-0x9F, 0xE0-0xFC) and the byte
// after it form one character of width 2.
bool is_cp932_lead(unsigned char c);

// The text after the last '/' (the whole text when there is none).
std::string base_name_cp932(std::string_view s);

// Shortens a file name whose part before the first '.' is wider than 8
// columns to the tilde form (LONGFILENAME.TXT -> LONGFI~1.TXT); the
// extension is kept whole.
std::string fit_name_cp932(std::string_view s, PrefixCounter& counter);

// The first 12 bytes of a display name with spaces trimmed at both ends: the
// name as the program takes it back from its row.
std::string row_name_cp932(std::string_view display);

// For the entries in archive order, the name the program shows (UTF-8, as
// it arrives back on a converted command line). Folders give "".
std::vector<std::string> entry_aliases(const std::vector<Entry>& entries);

}  // namespace lha
