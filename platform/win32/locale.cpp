// The thousands separator through GetLocaleInfoEx, in CP932.
#include "platform/win32/locale.h"

#include "platform/win32/win.h"

namespace sorvane::win32 {

std::string ListSeparator(const std::wstring& separator) {
  std::wstring s = separator;
  for (wchar_t& c : s)
    if (c == 0x00A0 || c == 0x202F || c == 0x2009 || c == 0x2007) c = L' ';
  if (s.empty()) return {};
  constexpr DWORD kExact = WC_NO_BEST_FIT_CHARS;  // no look-alike in place of a character
  BOOL lost = FALSE;
  int n = WideCharToMultiByte(932, kExact, s.data(), int(s.size()), nullptr, 0, nullptr, &lost);
  if (n <= 0 || lost) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(932, kExact, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string ThousandsSeparatorOf(const wchar_t* locale) {
  wchar_t buf[8] = {};  // at most three characters and the NUL
  if (GetLocaleInfoEx(locale, LOCALE_STHOUSAND, buf, 8) == 0) return ",";
  return ListSeparator(buf);
}

}  // namespace sorvane::win32
