// CP932 conversion through the system's own tables (MultiByteToWideChar).
#include "platform/win32/cp932.h"

#include "platform/win32/win.h"

namespace sorvane::win32 {

constexpr UINT kCp932 = 932;

std::wstring Wide(const std::string& sjis) {
  if (sjis.empty()) return {};
  int n = MultiByteToWideChar(kCp932, 0, sjis.data(), int(sjis.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(kCp932, 0, sjis.data(), int(sjis.size()), w.data(), n);
  return w;
}

namespace {

// WC_NO_BEST_FIT_CHARS: without it U+00A5 becomes "\" and U+00A6 "|", and a
// path turns into another one; the default character tells the rest.
std::string Convert(const std::wstring& wide, BOOL* used_default) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), nullptr,
                              0, nullptr, used_default);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), s.data(), n,
                      nullptr, used_default);
  return s;
}

}  // namespace

std::string Sjis(const std::wstring& wide) { return Convert(wide, nullptr); }

bool ExactSjis(const std::wstring& wide, std::string& sjis) {
  BOOL used_default = FALSE;
  std::string s = Convert(wide, &used_default);
  // Back to the same text, too: a character the tables map one way only
  // (best fit left out or not) is no exact form.
  if (used_default || (!wide.empty() && s.empty()) || Wide(s) != wide) return false;
  sjis = std::move(s);
  return true;
}

std::string Sjis(const wchar_t* wide) { return wide ? Sjis(std::wstring(wide)) : std::string(); }

}  // namespace sorvane::win32
