// Finding another program's windows under the same wineserver: shared by the
// end-to-end probe and the open benchmark's probe. Header only, Win32 W APIs.
#pragma once
#include <windows.h>

#include <string>

namespace window_search {

// Window text through SendMessageTimeout: a hung target must not hang us.
inline std::wstring TextOf(HWND h) {
  DWORD_PTR n = 0;
  SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &n);
  std::wstring w(n + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(h, WM_GETTEXT, n + 1, reinterpret_cast<LPARAM>(w.data()), SMTO_ABORTIFHUNG,
                      2000, &got);
  w.resize(got);
  return w;
}

inline std::wstring ClassOf(HWND h) {
  wchar_t cls[256] = {};
  GetClassNameW(h, cls, 255);
  return cls;
}

// A top-level window of class `cls` whose title begins with `title` ("-" is
// any, for both), of process `pid` (0: any), visible unless told otherwise.
struct Query {
  std::wstring cls, title;
  DWORD pid = 0;
  bool visible = true;
};

// The first such window in z-order, or nullptr.
inline HWND FindTop(const Query& q) {
  struct Search {
    const Query& q;
    HWND found = nullptr;
  } s{q};
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        auto* search = reinterpret_cast<Search*>(lp);
        const Query& want = search->q;
        if (want.visible && !IsWindowVisible(h)) return TRUE;
        if (want.cls != L"-" && ClassOf(h) != want.cls) return TRUE;
        if (want.pid) {
          DWORD pid = 0;
          GetWindowThreadProcessId(h, &pid);
          if (pid != want.pid) return TRUE;
        }
        if (want.title != L"-" && TextOf(h).rfind(want.title, 0) != 0) return TRUE;
        search->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

}  // namespace window_search
