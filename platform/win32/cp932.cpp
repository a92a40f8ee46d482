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

std::string Sjis(const std::wstring& wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(kCp932, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(kCp932, 0, wide.data(), int(wide.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::string Sjis(const wchar_t* wide) { return wide ? Sjis(std::wstring(wide)) : std::string(); }

}  // namespace sorvane::win32
