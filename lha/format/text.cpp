// Charsets of stored names: conversion to and from UTF-8, the archive-wide
// guess, and the filter that keeps names from driving a terminal.
//
// EUC-JP goes through Shift-JIS: its two-byte characters are JIS X 0208 rows
// 1-94 with the high bits set, which map onto Shift-JIS arithmetically, and
// the CP932 table then gives Unicode. So both systems convert EUC-JP the same
// way as CP932 (e.g. A1C1 is U+FF5E, as Windows shows it), with no second
// table to disagree. JIS X 0212 (8F-prefixed) has no CP932 counterpart and
// decodes as U+FFFD.
//
// The guess, once per archive:
//  - archives from DOS, Windows, OS/2, Human68k, FM-Towns and the Mac hold
//    Shift-JIS (CP932): those programs wrote the system code page;
//  - any other OS id (Unix above all): UTF-8 when every name is well-formed
//    UTF-8 and one has a non-ASCII byte; else EUC-JP when every name is
//    well-formed EUC-JP and Shift-JIS reads one of them as either malformed or
//    with half-width katakana (which a Shift-JIS name rarely has, and nearly
//    every EUC-JP name turns into); else CP932.
#include "lha/format/text.h"

#include <cstring>

#include "lha/format/text_codec.h"

namespace lha {
namespace text_detail {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

size_t decode_utf8(std::string_view s, size_t i, char32_t& c) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  uint8_t b0 = b(0);
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  size_t len;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, min = 0x80, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, min = 0x800, c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, min = 0x10000, c = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    c = c << 6 | (b(k) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

}  // namespace text_detail

using text_detail::append_utf8;
using text_detail::decode_utf8;
using text_detail::kReplacement;

namespace {

bool is_sjis_lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool is_sjis_trail(uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
bool is_euc_byte(uint8_t c) { return c >= 0xA1 && c <= 0xFE; }

// Valid UTF-8 with every malformed byte replaced by U+FFFD.
std::string clean_utf8(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    size_t n = decode_utf8(s, i, c);
    if (n == 0) {
      append_utf8(out, kReplacement);
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string euc_to_utf8(std::string_view s) {
  std::string out, sjis;
  auto flush = [&] {
    out += text_detail::cp932_to_utf8(sjis);
    sjis.clear();
  };
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<uint8_t>(s[i]);
    auto next = [&](size_t k) { return i + k < s.size() ? static_cast<uint8_t>(s[i + k]) : 0; };
    if (c < 0x80) {
      sjis += static_cast<char>(c);
      ++i;
    } else if (c == 0x8E && next(1) >= 0xA1 && next(1) <= 0xDF) {  // half-width katakana
      sjis += static_cast<char>(next(1));
      i += 2;
    } else if (is_euc_byte(c) && is_euc_byte(next(1))) {
      unsigned j1 = c - 0x80, j2 = next(1) - 0x80;
      unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
      unsigned s2 = (j1 & 1) ? j2 + (j2 <= 0x5F ? 0x1F : 0x20) : j2 + 0x7E;
      sjis += static_cast<char>(s1);
      sjis += static_cast<char>(s2);
      i += 2;
    } else {
      flush();
      append_utf8(out, kReplacement);
      // A JIS X 0212 character is one replacement, not three.
      i += (c == 0x8F && is_euc_byte(next(1)) && is_euc_byte(next(2))) ? 3 : 1;
    }
  }
  flush();
  return out;
}

std::string sjis_to_euc(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<uint8_t>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 0xA1 && c <= 0xDF) {
      out += '\x8E';
      out += static_cast<char>(c);
    } else if (is_sjis_lead(c) && c <= 0xEF && i + 1 < s.size() &&
               is_sjis_trail(static_cast<uint8_t>(s[i + 1]))) {
      unsigned s2 = static_cast<uint8_t>(s[++i]);
      unsigned a = (c <= 0x9F ? c - 0x70 : c - 0xB0) * 2;
      unsigned j1, j2;
      if (s2 >= 0x9F) {
        j1 = a, j2 = s2 - 0x7E;
      } else {
        j1 = a - 1, j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
      }
      out += static_cast<char>(j1 | 0x80);
      out += static_cast<char>(j2 | 0x80);
    } else {
      // User-defined and IBM rows (F0-FC) lie outside JIS X 0208.
      if (is_sjis_lead(c) && i + 1 < s.size()) ++i;
      out += '?';
    }
  }
  return out;
}

bool is_valid_eucjp(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto b = [&](size_t k) { return i + k < s.size() ? static_cast<uint8_t>(s[i + k]) : 0; };
    if (b(0) < 0x80) {
      ++i;
    } else if (b(0) == 0x8E && b(1) >= 0xA1 && b(1) <= 0xDF) {
      i += 2;
    } else if (b(0) == 0x8F && is_euc_byte(b(1)) && is_euc_byte(b(2))) {
      i += 3;
    } else if (is_euc_byte(b(0)) && is_euc_byte(b(1))) {
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// Whether Shift-JIS reads s as malformed or with half-width katakana.
bool sjis_implausible(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<uint8_t>(s[i]);
    if (c < 0x80) continue;
    if (c >= 0xA1 && c <= 0xDF) return true;
    if (!is_sjis_lead(c) || i + 1 >= s.size() || !is_sjis_trail(static_cast<uint8_t>(s[i + 1])))
      return true;
    ++i;
  }
  return false;
}

// A word at a time: every name of a listing passes through here.
bool has_high_bytes(std::string_view s) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    any |= w;
  }
  for (; i < s.size(); ++i) any |= static_cast<uint8_t>(s[i]);
  return (any & 0x8080808080808080ull) != 0;
}

bool writes_shift_jis(uint8_t os_id) {
  switch (os_id) {
    case 'M':  // MS-DOS
    case '2':  // OS/2
    case 'W':  // Windows 95
    case 'w':  // Windows NT
    case 'H':  // Human68k
    case 'T':  // FM-Towns
    case 'm':  // Mac
    case '3':  // OS/386
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_ascii(std::string_view bytes) { return !has_high_bytes(bytes); }

bool is_valid_utf8(std::string_view bytes) {
  if (!has_high_bytes(bytes)) return true;
  for (size_t i = 0; i < bytes.size();) {
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t c;
    size_t n = decode_utf8(bytes, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

Utf16Name append_utf16le(std::string& out, std::string_view bytes) {
  if (bytes.size() % 2) return Utf16Name::kOddLength;
  auto unit = [&](size_t i) {
    return static_cast<char32_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
  };
  size_t n = bytes.size();
  while (n >= 2 && unit(n - 2) == 0) n -= 2;
  std::string s;
  s.reserve(n + n / 2);
  for (size_t i = 0; i < n; i += 2) {
    char32_t c = unit(i);
    if (c == 0) return Utf16Name::kNul;
    if (c >= 0xDC00 && c <= 0xDFFF) return Utf16Name::kUnpairedSurrogate;
    if (c >= 0xD800 && c <= 0xDBFF) {
      char32_t lo = i + 3 < n ? unit(i + 2) : 0;
      if (lo < 0xDC00 || lo > 0xDFFF) return Utf16Name::kUnpairedSurrogate;
      c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    } else if (c == 0xFFFF || c == '\\') {
      c = '/';
    }
    append_utf8(s, c);
  }
  out += s;
  return Utf16Name::kUsed;
}

const char* utf16_fault_text(Utf16Name why) {
  switch (why) {
    case Utf16Name::kOddLength: return "an odd number of bytes";
    case Utf16Name::kUnpairedSurrogate: return "an unpaired surrogate";
    case Utf16Name::kNul: return "a NUL character";
    default: return "";
  }
}

std::string to_utf8(std::string_view bytes, Charset from) {
  if (!has_high_bytes(bytes)) return std::string(bytes);
  switch (from) {
    case Charset::kUtf8: return clean_utf8(bytes);
    case Charset::kEucJp: return euc_to_utf8(bytes);
    case Charset::kCp932: break;
  }
  return text_detail::cp932_to_utf8(bytes);
}

std::string from_utf8(std::string_view utf8, Charset to) {
  if (!has_high_bytes(utf8)) return std::string(utf8);
  // Malformed input has nothing to map to: it becomes '?' like an unmappable
  // character.
  std::string clean;
  std::string_view text = utf8;
  if (!is_valid_utf8(utf8)) {
    clean.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
      char32_t c;
      size_t n = decode_utf8(utf8, i, c);
      if (n == 0) {
        clean += '?';
        ++i;
      } else {
        clean.append(utf8.substr(i, n));
        i += n;
      }
    }
    text = clean;
  }
  switch (to) {
    case Charset::kUtf8: return std::string(text);
    case Charset::kEucJp: return sjis_to_euc(text_detail::utf8_to_cp932(text));
    case Charset::kCp932: break;
  }
  return text_detail::utf8_to_cp932(text);
}

void CharsetVote::add(std::string_view raw_name) {
  if (!has_high_bytes(raw_name)) return;
  any_high_ = true;
  all_utf8_ = all_utf8_ && is_valid_utf8(raw_name);
  all_euc_ = all_euc_ && is_valid_eucjp(raw_name);
  euc_hint_ = euc_hint_ || sjis_implausible(raw_name);
}

Charset CharsetVote::decide(uint8_t os_id) const {
  if (writes_shift_jis(os_id)) return Charset::kCp932;
  // No OS id (a level-0 header without its extension): early MS-DOS programs
  // wrote Shift-JIS, Unix ones UTF-8; Shift-JIS names almost never form
  // valid UTF-8, so that decides.
  if (os_id == 0) return any_high_ && all_utf8_ ? Charset::kUtf8 : Charset::kCp932;
  if (!any_high_) return Charset::kCp932;
  if (all_utf8_) return Charset::kUtf8;
  if (all_euc_ && euc_hint_) return Charset::kEucJp;
  return Charset::kCp932;
}

bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

size_t bidi_control_at(std::string_view utf8, size_t i) {
  auto lead = static_cast<uint8_t>(utf8[i]);
  if (lead != 0xD8 && lead != 0xE2) return 0;  // every one of them starts so
  char32_t c;
  size_t n = decode_utf8(utf8, i, c);
  return n && is_bidi_control(c) ? n : 0;
}

Charset guess_charset(const std::vector<std::string>& raw_names, uint8_t os_id) {
  CharsetVote vote;
  for (const std::string& name : raw_names) vote.add(name);
  return vote.decide(os_id);
}

std::string printable(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t c;
    size_t n = decode_utf8(utf8, i, c);
    // Malformed bytes too: a lone 0x9B is CSI to an 8-bit terminal.
    if (n == 0 || c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || is_bidi_control(c)) {
      out += '?';
      i += n ? n : 1;
    } else {
      out.append(utf8.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace lha
