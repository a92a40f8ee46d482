// Unicode text, so Japanese survives whatever the reader's code page; the
// system derives the ANSI forms itself. Line breaks go in exactly as the
// model gives them (line feeds alone), with no CR LF translation.
#include "platform/win32/clipboard.h"

#include "platform/win32/win.h"

#include <cstring>

#include "platform/win32/cp932.h"

namespace sorvane::win32 {

void Clipboard::SetText(const std::string& sjis) {
  // The model's text may carry the library's NUL and whatever followed it;
  // plain text ends at the first NUL anyway.
  SetText(Utf16(Wide(sjis.substr(0, sjis.find('\0')))));
}

void Clipboard::SetText(const std::u16string& utf16) {
  std::wstring text = Wide(utf16.substr(0, utf16.find(u'\0')));
  // Another program may hold the clipboard for a moment.
  bool open = false;
  for (int attempt = 0; attempt < 10 && !(open = OpenClipboard(owner_.hwnd)); ++attempt) Sleep(20);
  if (!open) return;
  EmptyClipboard();
  size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* p = GlobalLock(mem)) {
      std::memcpy(p, text.c_str(), bytes);
      GlobalUnlock(mem);
      if (!SetClipboardData(CF_UNICODETEXT, mem)) GlobalFree(mem);
    } else {
      GlobalFree(mem);
    }
  }
  CloseClipboard();
}

}  // namespace sorvane::win32
