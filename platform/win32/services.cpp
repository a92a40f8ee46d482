// WinHelp, pointer and message box on Win32.
#include "platform/win32/services.h"

#include "platform/win32/cp932.h"
#include "platform/win32/win.h"

namespace sorvane::win32 {

namespace {
bool g_busy = false;
}

bool Help::WinHelp(const std::string& file, unsigned command, uint32_t data) {
  return WinHelpW(owner_.hwnd, Wide(file).c_str(), command, data) != 0;
}

void Pointer::SetBusy(bool busy) {
  g_busy = busy;
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

bool Pointer::IsBusy() { return g_busy; }

void Messages::Show(const std::string& sjis_text) {
  // OK only and no icon; the title is the application's, never the caller's.
  MessageBoxW(owner_.hwnd, Wide(sjis_text).c_str(), L"SORVLIST", MB_OK);
}

void Messages::ShowNamed(const std::string& sjis_text, const std::vector<std::u16string>& names) {
  std::wstring text = Wide(sjis_text);
  for (const std::u16string& name : names) text += L"\n" + Wide(name);
  MessageBoxW(owner_.hwnd, text.c_str(), L"SORVLIST", MB_OK);
}

}  // namespace sorvane::win32
