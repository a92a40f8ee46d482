// UTF-8 <-> UTF-16 at the Windows API boundary: the engine's paths and texts
// are UTF-8, the W calls take UTF-16. Header-only, so the self-extracting
// stubs (their own build of the engine) share it too.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace lha {

inline std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

inline std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

// A path for the W functions. Past MAX_PATH only the \\?\ form works, and
// it takes no '/' and no relative parts, so it is used only for long
// absolute paths. Every call that names a file the engine writes or locks
// goes through it.
inline std::wstring wpath(std::string_view utf8) {
  std::wstring w = widen(utf8);
  if (w.size() < 240) return w;
  std::replace(w.begin(), w.end(), L'/', L'\\');
  if (w.rfind(L"\\\\?\\", 0) == 0) return w;
  if (w.size() > 2 && w[1] == L':' && w[2] == L'\\') return L"\\\\?\\" + w;
  if (w.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + w.substr(2);
  return w;
}

}  // namespace lha
#endif
