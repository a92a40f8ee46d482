// open_probe.exe: the Windows side of bench_open.sh. It runs under the same
// wineserver as Sorvane.exe and times, from inside Wine, how long an archive
// takes from "list it" to the rows being in List1. Rows are counted with
// LB_GETCOUNT every millisecond; while the program's thread fills the list it
// answers no sent message, so the first answer of the full count comes as
// soon as the fill is over.
//
//   nop                         exits at once: Wine's own start-up, alone
//   wait CLASS TITLE MS         first visible top-level window of CLASS whose
//                               title begins with TITLE ("-" = any); its handle
//   xid HWND                    the X window Wine made for it (for xdotool)
//   close HWND                  posts WM_CLOSE
//   launch ROWS EXE [ARG]       starts EXE [ARG]; "window_ms rows_ms": until
//                               its main window exists, and until it is
//                               visible with ROWS rows; then closes it
//   watch ROWS MS               waits for a visible main window with ROWS
//                               rows; prints the Unix time of that moment in
//                               ns (the shell's clock) and the handle
//   open DIALOG MAIN PATH ROWS  types PATH into the open dialog, presses OK;
//                               "closed_ms rows_ms" from the BM_CLICK until
//                               the dialog is gone and until MAIN has ROWS rows
//   dll DLL ARCHIVE RUNS        the library alone: "load ms" on the first line,
//                               then per run "cut_ms retry_ms full_ms": the
//                               listing into the program's 20,000-byte area
//                               (cut), again into an area that holds it (the
//                               program's retry, served from the cut one),
//                               and once more into that area (a whole listing)
//   fill ROWS MODE              List1's fill alone (ROWS LB_ADDSTRINGs) in a
//                               window of our own with List1's styles; MODE is
//                               visible or hidden, then any of -noredraw
//                               (WM_SETREDRAW off during the fill) and
//                               -subclass (comctl32's SetWindowSubclass on the
//                               list, as the program has); prints ms
//
// Handles are printed and read in hex.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/e2e/window_search.h"

namespace {

constexpr wchar_t kMainClass[] = L"SorvaneForm";
constexpr DWORD kProgramRoom = 20000;  // the program's first area (form_state.h)
constexpr int kLongest = 600000;       // ms: no wait goes on longer

void Out(const std::string& s) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), DWORD(s.size()), &written, nullptr);
}

std::string Hex(HWND h) {
  char buf[32];
  snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)));
  return buf;
}

HWND Handle(const std::wstring& hex) { return reinterpret_cast<HWND>(wcstoull(hex.c_str(), nullptr, 16)); }

std::string Ms(double ms) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.2f", ms);
  return buf;
}

class Clock {
 public:
  Clock() {
    QueryPerformanceFrequency(&freq_);
    QueryPerformanceCounter(&start_);
  }
  double Ms() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - start_.QuadPart) * 1000.0 / double(freq_.QuadPart);
  }

 private:
  LARGE_INTEGER freq_, start_;
};

// Wine takes this from CLOCK_REALTIME, the clock `date +%s%N` reads.
unsigned long long UnixNs() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  unsigned long long t = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (t - 116444736000000000ULL) * 100;
}

using window_search::FindTop;

// Polls every millisecond (Wine's Sleep(1) is one) until done() or ms pass.
template <class F>
bool Until(int ms, F done) {
  Clock c;
  while (c.Ms() < ms) {
    if (done()) return true;
    Sleep(1);
  }
  return done();
}

// List1's count; -1 while there is no list or it does not answer.
int Rows(HWND main) {
  HWND list = FindWindowExW(main, nullptr, L"ListBox", nullptr);
  if (!list) return -1;
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_NORMAL, kLongest, &n)) return -1;
  return int(n);
}

int Launch(int rows, const std::wstring& exe, const std::wstring& arg) {
  std::wstring line = L"\"" + exe + L"\"";
  if (!arg.empty()) line += L" " + arg;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  Clock c;
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return 2;
  double window_ms = -1, rows_ms = -1;
  HWND main = nullptr;
  Until(kLongest, [&] {
    if (!main) {
      main = FindTop({kMainClass, L"-", pi.dwProcessId, false});
      if (!main) return false;
      window_ms = c.Ms();
    }
    if (!IsWindowVisible(main) || Rows(main) < rows) return false;
    rows_ms = c.Ms();
    return true;
  });
  if (main) PostMessageW(main, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (rows_ms < 0) return 1;
  Out(Ms(window_ms) + " " + Ms(rows_ms) + "\n");
  return 0;
}

int Watch(int rows, int ms) {
  HWND main = nullptr;
  bool done = Until(ms, [&] {
    if (!main) main = FindTop({kMainClass, L"-", 0, true});
    return main && Rows(main) >= rows;
  });
  unsigned long long at = UnixNs();
  if (!done) return 1;
  Out(std::to_string(at) + " " + Hex(main) + "\n");
  return 0;
}

// The dialog's end, watched from a thread of its own: LB_GETCOUNT waits for
// as long as the fill runs.
struct Closing {
  HWND dialog;
  Clock since;
  double ms = -1;
};

DWORD WINAPI WatchClosing(void* p) {
  auto* w = static_cast<Closing*>(p);
  if (Until(kLongest, [&] { return !IsWindow(w->dialog); })) w->ms = w->since.Ms();
  return 0;
}

int Open(HWND dialog, HWND main, const std::wstring& path, int rows) {
  // The explorer-style name box: the Edit inside the ComboBoxEx32 0x47C.
  HWND edit = nullptr;
  if (HWND combo = GetDlgItem(dialog, 0x47C)) {
    edit = FindWindowExW(combo, nullptr, L"Edit", nullptr);
    if (!edit)
      if (HWND inner = FindWindowExW(combo, nullptr, L"ComboBox", nullptr))
        edit = FindWindowExW(inner, nullptr, L"Edit", nullptr);
  }
  if (!edit) edit = GetDlgItem(dialog, 0x480);
  HWND ok = GetDlgItem(dialog, IDOK);
  if (!edit || !ok) return 2;
  DWORD_PTR r = 0;
  SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_ABORTIFHUNG, 2000, &r);
  if (Rows(main) >= rows) return 3;  // would be over at once: the list is not empty
  Closing closing{dialog, Clock()};
  PostMessageW(ok, BM_CLICK, 0, 0);
  HANDLE watcher = CreateThread(nullptr, 0, WatchClosing, &closing, 0, nullptr);
  double rows_ms = -1;
  Until(kLongest, [&] {
    if (Rows(main) < rows) return false;
    rows_ms = closing.since.Ms();
    return true;
  });
  WaitForSingleObject(watcher, INFINITE);
  CloseHandle(watcher);
  if (rows_ms < 0) return 1;
  Out(Ms(closing.ms) + " " + Ms(rows_ms) + "\n");
  return 0;
}

std::string ToCp932(const std::wstring& w) {
  int n = WideCharToMultiByte(932, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(932, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(s.size() - 1);
  return s;
}

int Dll(const std::wstring& dll, const std::wstring& archive, int runs) {
  Clock load;
  HMODULE m = LoadLibraryW(dll.c_str());
  if (!m) return 2;
  using UnLhaFn = int(WINAPI*)(const char*, char*, DWORD);
  auto unlha = reinterpret_cast<UnLhaFn>(reinterpret_cast<void*>(GetProcAddress(m, "UnLha")));
  if (!unlha) return 2;
  std::string out = "load " + Ms(load.Ms()) + "\n";
  std::string cmd = "l \"" + ToCp932(archive) + "\" -x1";  // the program's command
  std::vector<char> small(kProgramRoom + 1), big(64u << 20);
  for (int i = 0; i < runs; ++i) {
    Clock cut;
    unlha(cmd.c_str(), small.data(), kProgramRoom);
    double cut_ms = cut.Ms();
    Clock retry;
    int rc = unlha(cmd.c_str(), big.data(), DWORD(big.size()));
    double retry_ms = retry.Ms();
    Clock full;
    rc |= unlha(cmd.c_str(), big.data(), DWORD(big.size()));
    double full_ms = full.Ms();
    if (rc != 0) return 3;
    out += Ms(cut_ms) + " " + Ms(retry_ms) + " " + Ms(full_ms) + "\n";
  }
  Out(out);
  return 0;
}

// ---- fill: List1's fill in a window of our own --------------------------------

// A row as the program makes them: 12 columns of name, then the five fields.
std::wstring SampleRow(int i) {
  wchar_t buf[128];
  const wchar_t* name = i % 4 == 0 ? L"報告書~" : i % 4 == 1 ? L"a_rathe~" : L"file";
  swprintf(buf, 128, L"%ls%-*d %12ls %12ls 100.0%% 26-12-20 04:13:06", name, 10 - int(wcslen(name)), i,
           L"1,234", L"1,234");
  return buf;
}

HFONT ListFont() {
  HDC dc = GetDC(nullptr);
  int height = -MulDiv(9, GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(nullptr, dc);
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"IPAGothic");
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

LRESULT CALLBACK PassOn(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  return DefSubclassProc(h, msg, wp, lp);
}

int Fill(int rows, const std::wstring& mode) {
  bool visible = mode.rfind(L"visible", 0) == 0;
  bool redraw_off = mode.find(L"-noredraw") != std::wstring::npos;
  bool subclass = mode.find(L"-subclass") != std::wstring::npos;
  HWND frame = CreateWindowExW(0, L"STATIC", L"fill", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 60, 60, 640, 460,
                               nullptr, nullptr, nullptr, nullptr);
  HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_EXTENDEDSEL | LBS_NOTIFY |
                                  LBS_NOINTEGRALHEIGHT,
                              4, 22, 610, 344, frame, nullptr, nullptr, nullptr);
  HFONT font = ListFont();
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (subclass) SetWindowSubclass(list, PassOn, 1, 0);
  if (visible) {
    ShowWindow(frame, SW_SHOW);
    UpdateWindow(frame);
  }
  Pump();
  std::vector<std::wstring> text;
  for (int i = 0; i < rows; ++i) text.push_back(SampleRow(i));
  Clock c;
  if (redraw_off) SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  for (const std::wstring& row : text) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
  if (redraw_off) {
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
  }
  if (visible) UpdateWindow(frame);  // the rows painted, as the user sees them
  double ms = c.Ms();
  if (subclass) RemoveWindowSubclass(list, PassOn, 1);
  DestroyWindow(frame);
  DeleteObject(font);
  Pump();
  Out(Ms(ms) + "\n");
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> a(argv, argv + argc);
  auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::wstring(); };
  auto num = [&](size_t i) { return int(wcstol(arg(i).c_str(), nullptr, 10)); };
  const std::wstring cmd = arg(1);

  if (cmd == L"nop") return 0;
  if (cmd == L"wait") {
    HWND h = nullptr;
    Until(num(4), [&] { return (h = FindTop({arg(2), arg(3), 0, true})) != nullptr; });
    if (!h) return 1;
    Out(Hex(h) + "\n");
    return 0;
  }
  if (cmd == L"xid") {
    auto x = reinterpret_cast<UINT_PTR>(GetPropW(Handle(arg(2)), L"__wine_x11_whole_window"));
    if (!x) return 1;
    Out(std::to_string(x) + "\n");
    return 0;
  }
  if (cmd == L"close") return PostMessageW(Handle(arg(2)), WM_CLOSE, 0, 0) ? 0 : 1;
  if (cmd == L"launch") return Launch(num(2), arg(3), arg(4));
  if (cmd == L"watch") return Watch(num(2), num(3));
  if (cmd == L"open") return Open(Handle(arg(2)), Handle(arg(3)), arg(4), num(5));
  if (cmd == L"dll") return Dll(arg(2), arg(3), num(4));
  if (cmd == L"fill") return Fill(num(2), arg(3));
  fprintf(stderr, "open_probe: unknown command\n");
  return 2;
}
