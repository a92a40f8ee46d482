// fold_name_case on Windows: ntdll's RtlUpcaseUnicodeString, the table the
// file systems (and Wine's file lookups) compare names by. A locale's
// upper-casing (LCMapStringEx, CharUpperW) may differ from it, and then two
// names the file system takes for one would get two keys.
#include <windows.h>
#include <winternl.h>

#include <algorithm>

#include "lha/sys/name_case.h"
#include "lha/sys/utf16_win32.h"

namespace lha {
namespace {

using Upcase = NTSTATUS(WINAPI*)(PUNICODE_STRING, PCUNICODE_STRING, BOOLEAN);

Upcase upcase() {
  static const Upcase fn = reinterpret_cast<Upcase>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeString")));
  return fn;
}

}  // namespace

std::string fold_name_case(std::string_view name) {
  std::string out(name);
  bool ascii = true;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  }
  if (ascii || !upcase()) return out;  // the table folds ASCII as above
  std::wstring w = widen(name), up(w.size(), L'\0');
  // UNICODE_STRING counts bytes in 16 bits: fold in pieces. Case is per
  // UTF-16 unit, so a piece may end anywhere.
  constexpr size_t kPiece = 16384;
  for (size_t at = 0; at < w.size(); at += kPiece) {
    const USHORT bytes = static_cast<USHORT>(std::min(kPiece, w.size() - at) * sizeof(wchar_t));
    UNICODE_STRING from{bytes, bytes, w.data() + at}, to{0, bytes, up.data() + at};
    if (upcase()(&to, &from, FALSE) < 0) return out;
  }
  return narrow(up);
}

}  // namespace lha
