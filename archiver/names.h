// Display width and list names of archive entries. Shift-JIS text: a lead
// byte (0x81-0x9F, 0xE0-0xFC) and the byte after it are one character two
// columns wide; every other byte, half-width katakana included, is one.
#pragma once
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace sorvane {

inline bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Byte length of the character starting at s[i] (2 for a lead byte that has
// its second byte, else 1).
inline size_t CharLen(const std::string& s, size_t i) {
  return IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Display width in columns; equals the byte length.
int Lenw(const std::string& s);
// The part after the last "/", or s itself without one.
std::string BaseName(const std::string& s);

// Counts how often each shortened-name prefix has been used in one listing.
// NamePrefixes/PrefixCounts keep the table in order of first use; the map
// keeps lookups constant-time however many prefixes a listing has.
class PrefixTable {
 public:
  std::vector<std::string> NamePrefixes;
  std::vector<int> PrefixCounts;
  // How many times prefix has now been counted, 1 on its first use.
  int Count(const std::string& prefix);
  void Clear();

 private:
  std::unordered_map<std::string, size_t> index_;
};

// The name to show for a file name without folders: unchanged when its base
// (before the first ".") is at most 8 columns, else the first 7-8 columns of
// the base cut for "~n" and the extension kept whole.
std::string FitName(const std::string& s, PrefixTable& prefixes);

}  // namespace sorvane
