// Display width and list names of archive entries. Shift-JIS text: a lead
// byte (0x81-0x9F, 0xE0-0xFC) and the byte after it are one character two
// columns wide; every other byte, half-width katakana included, is one.
#pragma once
#include <cstddef>
#include <string>

#include "form/prefix_table.h"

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

// The name to show for a file name without folders: unchanged when its base
// (before the first ".") is at most 8 columns, else the first 7-8 columns of
// the base cut for "~n" and the extension kept whole.
std::string FitName(const std::string& s, PrefixTable& prefixes);

}  // namespace sorvane
