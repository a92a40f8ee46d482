// Listing texts in the library's layout, for feeding the parser: an entry's
// second line carries its fields at byte columns 17-24, 27-34, 36-41, 43-50
// and 52-59; the totals line has its text at 3-14 and the same fields.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace sorvane::fakes {

struct Entry {
  std::string name;
  std::string original = "1234";
  std::string packed = "567";
  std::string ratio = " 45.9%";
  std::string date = "97-12-01";
  std::string time = "12:34:56";
};

// The 59 columns after a line's first 16 bytes (`lead`).
inline std::string FieldLine(const std::string& lead, const Entry& e) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%-16.16s%8.8s  %8.8s %6.6s %8.8s %8.8s", lead.c_str(),
                e.original.c_str(), e.packed.c_str(), e.ratio.c_str(), e.date.c_str(),
                e.time.c_str());
  return buf;
}

inline std::string ListingText(const std::vector<Entry>& entries,
                               const Entry& totals = {"", "3702", "1701", " 45.9%",
                                                      "97-12-01", "12:34:56"}) {
  std::string t = " Name            Original    Packed  Ratio   Date     Time\n";
  t += "---------------- -------- -------- ------ -------- --------\n";
  for (const Entry& e : entries) {
    t += e.name + "\n";
    t += FieldLine("     -lh5- 8F2A ", e) + "\n";
  }
  t += "---------------- -------- -------- ------ -------- --------\n";
  t += FieldLine("   3 files      ", totals) + "\n";
  return t;
}

}  // namespace sorvane::fakes
