// Character-set handling. The engine works in UTF-8; names are converted from
// the archive's charset on reading and to the caller's charset at the edges.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "lha/format/header.h"

namespace lha {

// Converts; bytes that do not decode become U+FFFD.
std::string to_utf8(std::string_view bytes, Charset from);
// Converts; characters the target cannot hold become '?'.
std::string from_utf8(std::string_view utf8, Charset to);
// Guesses the charset of a set of stored names, given the archive's OS id
// (DOS/Windows archives hold CP932; Unix ones may hold UTF-8 or EUC-JP; the
// rule is spelled out in text.cpp).
Charset guess_charset(const std::vector<std::string>& raw_names, uint8_t os_id);
// The same guess made one name at a time, for a walk that keeps no names:
// add() every stored name, then decide() with the archive's OS id.
class CharsetVote {
 public:
  void add(std::string_view raw_name);
  Charset decide(uint8_t os_id) const;

 private:
  bool any_high_ = false, all_utf8_ = true, all_euc_ = true, euc_hint_ = false;
};
// UTF-16LE as the extended headers 0x44 and 0x45 hold it, appended to out as
// UTF-8 with 0xFFFF (between folders) and '\\' as '/'; NULs at the end are
// padding. Returns kUsed, or why the bytes are no UTF-16 name (out is then
// left as it was).
Utf16Name append_utf16le(std::string& out, std::string_view bytes);
// The reason a Utf16Name other than kUsed gives, for a message.
const char* utf16_fault_text(Utf16Name why);
// True when bytes is well-formed UTF-8 (no overlongs, surrogates or values
// past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
// True when no byte is above 0x7F: such text reads the same in every charset.
bool is_ascii(std::string_view bytes);
// The characters that reorder or hide the text around them when shown: the
// bidirectional marks, embeddings, overrides and isolates (U+061C, U+200E,
// U+200F, U+202A-U+202E, U+2066-U+2069). "rlo\u202Etxt.exe" shows as
// "rloexe.txt", so a name holding one can pass for another.
bool is_bidi_control(char32_t c);
// The length of the bidirectional control whose UTF-8 form starts at i, or 0.
size_t bidi_control_at(std::string_view utf8, size_t i);
// Replaces control characters (C0, DEL, C1) and bidirectional controls by
// '?', so that nothing printed can drive a terminal or reorder the line.
std::string printable(std::string_view utf8);

}  // namespace lha
