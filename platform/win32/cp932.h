// Shift-JIS (code page 932) <-> UTF-16 at the Windows boundary. The model
// keeps every text as CP932 bytes; only the calls into Windows see UTF-16,
// so the program behaves the same whatever the system's ANSI code page is.
#pragma once
#include <string>

namespace sorvane::win32 {

std::wstring Wide(const std::string& sjis);
// Never best-fitted: a character with no CP932 form becomes '?', not a
// look-alike ("\u00A5" would be "\", a path separator).
std::string Sjis(const std::wstring& wide);
std::string Sjis(const wchar_t* wide);
// The exact CP932 form of wide; false when some character has none.
bool ExactSjis(const std::wstring& wide, std::string& sjis);

// The model's UTF-16 (char16_t) and Windows' (wchar_t, also 16 bits).
inline std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
inline std::u16string Utf16(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }

}  // namespace sorvane::win32
