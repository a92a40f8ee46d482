// e2e_probe.exe: looks at and pokes the windows of another program under
// the same wineserver, for the end-to-end tests. Everything it can do works
// across processes under Wine: finding windows, window text, list-box rows,
// the clipboard, message-box text and the file dialogs' name box and OK.
// Menus do not (GetMenuItemCount fails across processes); the tests open
// them with real keys instead.
//
//   wait CLASS TITLE MS       first visible top-level window of CLASS whose
//                             title begins with TITLE ("-" = any); its handle
//   gone HWND MS              waits until HWND no longer exists
//   text HWND [CLASS]         its window text, or its first child's of CLASS
//   visible HWND              1 or 0
//   xid HWND                  the X window Wine made for it
//   list HWND                 the rows of its list box: "count N", then
//                             "S<tab>row" per row (S = 1 when selected)
//   rect HWND [CLASS]         "width height left top" in screen pixels of
//                             HWND's window, or of its first child of CLASS
//   itemheight HWND           the row height of its list box, in pixels
//   dpi                       the display's pixels per inch, "x y"
//   clipboard                 the clipboard's Unicode text, exactly
//   msgbox MS                 waits for a SORVLIST message box, prints its
//                             text and presses OK
//   filename HWND PATH        types PATH into a file dialog's name box, OK
//   cancel HWND               presses a dialog's Cancel
//   close HWND                posts WM_CLOSE
//   menu-open MS              waits for a visible menu window (#32768)
//   menu-closed MS            waits until no menu window is visible
//   remove PATH               deletes a file; %VARIABLES% in PATH are expanded
//   listing DLL ARCHIVE       the text UnLha of DLL gives for "l ARCHIVE -x1"
//   plant PATH TEXT           writes TEXT (UTF-8) to PATH, dated 2100 (newer
//                             than any entry); %VARIABLES% expanded
//   read PATH                 the bytes of the file, as they are
//   find PATTERN              the names FindFirstFile gives, one a line
//   shortpath PATH            the 8.3 form GetShortPathNameW gives
//
// Handles are printed and read in hex. Text is UTF-8.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "window_search.h"

namespace {

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

void Out(const std::string& s) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), DWORD(s.size()), &written, nullptr);
}

HWND Handle(const std::wstring& hex) { return reinterpret_cast<HWND>(wcstoull(hex.c_str(), nullptr, 16)); }

std::string Hex(HWND h) {
  char buf[32];
  snprintf(buf, sizeof buf, "%llx\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)));
  return buf;
}

using window_search::TextOf;

template <class F>
bool Until(int ms, F done) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < DWORD(ms); Sleep(50))
    if (done()) return true;
  return done();
}

HWND WaitWindow(const std::wstring& cls, const std::wstring& title, int ms) {
  HWND found = nullptr;
  Until(ms, [&] { return (found = window_search::FindTop({cls, title})) != nullptr; });
  return found;
}

HWND ChildOfClass(HWND parent, const wchar_t* cls) {
  return FindWindowExW(parent, nullptr, cls, nullptr);
}

int List(HWND main) {
  HWND list = ChildOfClass(main, L"ListBox");
  if (!list) return 2;
  int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
  std::string out = "count " + std::to_string(count) + "\n";
  for (int i = 0; i < count; ++i) {
    int len = int(SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0));
    std::wstring row(size_t(len) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(row.data()));
    row.resize(size_t(len));
    out += (SendMessageW(list, LB_GETSEL, WPARAM(i), 0) > 0 ? "1\t" : "0\t") + Utf8(row) + "\n";
  }
  Out(out);
  return 0;
}

int Clipboard() {
  bool open = Until(2000, [] { return OpenClipboard(nullptr) != 0; });
  if (!open) return 2;
  std::wstring text;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      text = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  Out(Utf8(text));
  return 0;
}

int MessageBoxText(int ms) {
  HWND box = WaitWindow(L"#32770", L"SORVLIST", ms);
  if (!box) return 1;
  HWND text = GetDlgItem(box, 0xFFFF);
  Out(Utf8(text ? TextOf(text) : L""));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  return 0;
}

int FileName(HWND dialog, const std::wstring& path) {
  // Explorer-style dialog: the name box is the Edit inside the ComboBoxEx32
  // with id 0x47C (older layouts: a plain Edit 0x480).
  HWND edit = nullptr;
  if (HWND combo = GetDlgItem(dialog, 0x47C)) {
    edit = ChildOfClass(combo, L"Edit");
    if (!edit)
      if (HWND inner = ChildOfClass(combo, L"ComboBox")) edit = ChildOfClass(inner, L"Edit");
  }
  if (!edit) edit = GetDlgItem(dialog, 0x480);
  if (!edit) return 2;
  DWORD_PTR r = 0;
  SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_ABORTIFHUNG, 2000,
                      &r);
  HWND ok = GetDlgItem(dialog, IDOK);
  if (!ok) return 2;
  PostMessageW(ok, BM_CLICK, 0, 0);
  return 0;
}

std::wstring FromCp932(const char* s) {
  int n = MultiByteToWideChar(932, 0, s, -1, nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(932, 0, s, -1, w.data(), n);
  w.resize(w.size() - 1);
  return w;
}

std::string ToCp932(const std::wstring& w) {
  int n = WideCharToMultiByte(932, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(932, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(s.size() - 1);
  return s;
}

// The library's own answer, for comparing with what the program made of it.
int Listing(const std::wstring& dll, const std::wstring& archive) {
  HMODULE m = LoadLibraryW(dll.c_str());
  if (!m) return 2;
  using UnLhaFn = int(WINAPI*)(const char*, char*, DWORD);
  auto unlha = reinterpret_cast<UnLhaFn>(reinterpret_cast<void*>(GetProcAddress(m, "UnLha")));
  if (!unlha) return 2;
  constexpr DWORD kRoom = 20000;
  std::vector<char> out(kRoom + 1, '\0');
  std::string cmd = "l " + ToCp932(archive) + " -x1";
  int rc = unlha(cmd.c_str(), out.data(), kRoom);
  Out(Utf8(FromCp932(out.data())));
  return rc == 0 ? 0 : 3;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> a(argv, argv + argc);
  auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::wstring(); };
  auto num = [&](size_t i) { return int(wcstol(arg(i).c_str(), nullptr, 10)); };
  const std::wstring cmd = arg(1);

  if (cmd == L"wait") {
    HWND h = WaitWindow(arg(2), arg(3), num(4));
    if (!h) return 1;
    Out(Hex(h));
    return 0;
  }
  if (cmd == L"gone") return Until(num(3), [&] { return !IsWindow(Handle(arg(2))); }) ? 0 : 1;
  if (cmd == L"text") {
    HWND h = Handle(arg(2));
    if (a.size() > 3) h = ChildOfClass(h, arg(3).c_str());
    if (!h) return 1;
    Out(Utf8(TextOf(h)));
    return 0;
  }
  if (cmd == L"visible") return Out(IsWindowVisible(Handle(arg(2))) ? "1\n" : "0\n"), 0;
  if (cmd == L"xid") {
    auto x = reinterpret_cast<UINT_PTR>(GetPropW(Handle(arg(2)), L"__wine_x11_whole_window"));
    if (!x) return 1;
    Out(std::to_string(x) + "\n");
    return 0;
  }
  if (cmd == L"list") return List(Handle(arg(2)));
  if (cmd == L"rect") {
    HWND h = Handle(arg(2));
    if (a.size() > 3) h = ChildOfClass(h, arg(3).c_str());
    RECT r{};
    if (!h || !GetWindowRect(h, &r)) return 1;
    Out(std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) + " " +
        std::to_string(r.left) + " " + std::to_string(r.top) + "\n");
    return 0;
  }
  if (cmd == L"itemheight") {
    HWND list = ChildOfClass(Handle(arg(2)), L"ListBox");
    if (!list) return 1;
    Out(std::to_string(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0)) + "\n");
    return 0;
  }
  if (cmd == L"dpi") {
    HDC dc = GetDC(nullptr);
    Out(std::to_string(GetDeviceCaps(dc, LOGPIXELSX)) + " " + std::to_string(GetDeviceCaps(dc, LOGPIXELSY)) +
        "\n");
    ReleaseDC(nullptr, dc);
    return 0;
  }
  if (cmd == L"clipboard") return Clipboard();
  if (cmd == L"msgbox") return MessageBoxText(num(2));
  if (cmd == L"filename") return FileName(Handle(arg(2)), arg(3));
  if (cmd == L"cancel") return PostMessageW(Handle(arg(2)), WM_COMMAND, IDCANCEL, 0) ? 0 : 1;
  if (cmd == L"close") return PostMessageW(Handle(arg(2)), WM_CLOSE, 0, 0) ? 0 : 1;
  if (cmd == L"menu-open") return WaitWindow(L"#32768", L"-", num(2)) ? 0 : 1;
  if (cmd == L"menu-closed")
    return Until(num(2), [] { return window_search::FindTop({L"#32768", L"-"}) == nullptr; }) ? 0 : 1;
  if (cmd == L"remove") {
    wchar_t path[MAX_PATH * 2] = {};
    ExpandEnvironmentStringsW(arg(2).c_str(), path, MAX_PATH * 2);
    return DeleteFileW(path) || GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : 1;
  }
  if (cmd == L"listing") return Listing(arg(2), arg(3));
  auto expanded = [&](size_t i) {
    wchar_t path[MAX_PATH * 2] = {};
    ExpandEnvironmentStringsW(arg(i).c_str(), path, MAX_PATH * 2);
    return std::wstring(path);
  };
  if (cmd == L"plant") {
    HANDLE h = CreateFileW(expanded(2).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    std::string text = Utf8(arg(3));
    DWORD written = 0;
    WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);
    SYSTEMTIME st{2100, 1, 5, 1, 0, 0, 0, 0};
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
    return 0;
  }
  if (cmd == L"read") {
    HANDLE h = CreateFileW(expanded(2).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) Out(std::string(buf, got));
    CloseHandle(h);
    return 0;
  }
  if (cmd == L"find") {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(expanded(2).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do Out(Utf8(fd.cFileName) + "\n");
    while (FindNextFileW(h, &fd));
    FindClose(h);
    return 0;
  }
  if (cmd == L"shortpath") {
    wchar_t out[MAX_PATH * 2] = {};
    DWORD n = GetShortPathNameW(arg(2).c_str(), out, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2) return 1;
    Out(Utf8(out) + "\n");
    return 0;
  }
  fprintf(stderr, "e2e_probe: unknown command\n");
  return 2;
}
