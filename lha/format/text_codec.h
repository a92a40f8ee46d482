// Inside the charset code: the platform's Shift-JIS converter (iconv or the
// Win32 code page 932) and the UTF-8 helpers that text.cpp shares with it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace lha::text_detail {

// CP932 bytes to UTF-8; a byte that starts no valid character becomes U+FFFD.
std::string cp932_to_utf8(std::string_view bytes);
// Well-formed UTF-8 to CP932; a character CP932 cannot hold becomes '?'.
std::string utf8_to_cp932(std::string_view utf8);

void append_utf8(std::string& out, char32_t c);
// Decodes one character at s[i]; returns its length, 0 when the bytes there
// are not well-formed UTF-8.
size_t decode_utf8(std::string_view s, size_t i, char32_t& c);

inline constexpr char32_t kReplacement = 0xFFFD;

}  // namespace lha::text_detail
