// Shift-JIS (code page 932) <-> UTF-16 at the Windows boundary. The model
// keeps every text as CP932 bytes; only the calls into Windows see UTF-16,
// so the program behaves the same whatever the system's ANSI code page is.
#pragma once
#include <string>

namespace sorvane::win32 {

std::wstring Wide(const std::string& sjis);
std::string Sjis(const std::wstring& wide);
std::string Sjis(const wchar_t* wide);

}  // namespace sorvane::win32
