// rows_probe.exe: the Windows side of bench_rows.sh. It runs under the same
// wineserver as Sorvane.exe and times, from inside Wine, the window's
// archive commands on many rows, and the pieces they are made of.
//
//   nop                        exits at once: Wine's own start of a process
//   wait CLASS TITLE MS        first visible top-level window of CLASS whose
//                              title begins with TITLE ("-" = any); its handle
//   close HWND                 posts WM_CLOSE
//   rows HWND                  List1's rows and selected rows: "N S"
//   menu HWND ID               posts the menu command ID (WM_COMMAND), as the
//                              menu does when its item is chosen
//   extract MAIN ID PATH       posts the menu command ID (Extract or Extract
//                              all), types PATH into the save dialog it opens
//                              and presses OK; "gone_ms done_ms" from the
//                              BM_CLICK until the dialog is gone and until the
//                              window answers again (its thread runs the
//                              commands and answers no sent message meanwhile)
//   delete MAIN ID ROWS        posts the menu command ID (Delete); ms until
//                              the window answers with ROWS rows left
//   run LINE...                CreateProcess of LINE (the arguments joined by
//                              blanks) inside Wine; ms until it exits, which
//                              must be with 0
//   dll DLL ARCHIVE OUT VERB   the library alone, called as the window calls
//                              it: lists ARCHIVE, then VERB x or d sends one
//                              "x -c --exact" or "d --exact" per entry and
//                              prints each call's ms; VERB all sends the one
//                              "x -c ... *.*" of Extract all and prints its ms.
//                              OUT is the folder the commands name
//   durable FILE BYTES N       the least one durable rewrite of a BYTES-long
//                              archive costs: N times a temporary beside FILE
//                              written, flushed, closed and renamed over FILE
//                              with write-through; "write flush close rename"
//                              ms per line
//
// Handles are printed and read in hex.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/e2e/window_search.h"

namespace {

constexpr int kLongest = 900000;  // ms: no wait goes on longer
constexpr int kOutputCut = 0x801A;  // the text did not fit: no failure of the command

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
  snprintf(buf, sizeof buf, "%.3f", ms);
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

using window_search::FindTop;

template <class F>
bool Until(int ms, F done) {
  Clock c;
  while (c.Ms() < ms) {
    if (done()) return true;
    Sleep(1);
  }
  return done();
}

HWND ListOf(HWND main) { return FindWindowExW(main, nullptr, L"ListBox", nullptr); }

// A message List1 answers once the window's thread is free; false on timeout.
bool Answer(HWND list, UINT msg, DWORD_PTR* result) {
  return SendMessageTimeoutW(list, msg, 0, 0, SMTO_NORMAL, kLongest, result) != 0;
}

int Rows(HWND main) {
  DWORD_PTR n = 0, sel = 0;
  HWND list = ListOf(main);
  if (!list || !Answer(list, LB_GETCOUNT, &n) || !Answer(list, LB_GETSELCOUNT, &sel)) return 1;
  Out(std::to_string(n) + " " + std::to_string(sel) + "\n");
  return 0;
}

DWORD ProcessOf(HWND h) {
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  return pid;
}

HWND NameBox(HWND dialog) {
  // The explorer-style name box: the Edit inside the ComboBoxEx32 0x47C.
  if (HWND combo = GetDlgItem(dialog, 0x47C)) {
    if (HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr)) return edit;
    if (HWND inner = FindWindowExW(combo, nullptr, L"ComboBox", nullptr))
      if (HWND edit = FindWindowExW(inner, nullptr, L"Edit", nullptr)) return edit;
  }
  return GetDlgItem(dialog, 0x480);
}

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

int Extract(HWND main, UINT id, const std::wstring& path) {
  HWND list = ListOf(main);
  if (!list) return 2;
  PostMessageW(main, WM_COMMAND, id, 0);
  HWND dialog = nullptr;
  if (!Until(30000, [&] { return (dialog = FindTop({L"#32770", L"-", ProcessOf(main), true})) != nullptr; }))
    return 3;
  HWND edit = nullptr;
  if (!Until(5000, [&] { return (edit = NameBox(dialog)) != nullptr; })) return 4;
  HWND ok = GetDlgItem(dialog, IDOK);
  DWORD_PTR r = 0;
  SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_ABORTIFHUNG, 2000, &r);
  Closing closing{dialog, Clock()};
  PostMessageW(ok, BM_CLICK, 0, 0);
  HANDLE watcher = CreateThread(nullptr, 0, WatchClosing, &closing, 0, nullptr);
  WaitForSingleObject(watcher, INFINITE);
  CloseHandle(watcher);
  if (closing.ms < 0) return 5;
  // The dialog is gone: the commands run now, and the first answer comes
  // when they are over.
  if (!Answer(list, WM_NULL, &r)) return 6;
  double done_ms = closing.since.Ms();
  Out(Ms(closing.ms) + " " + Ms(done_ms) + "\n");
  return 0;
}

int Delete(HWND main, UINT id, int rows) {
  HWND list = ListOf(main);
  if (!list) return 2;
  Clock c;
  PostMessageW(main, WM_COMMAND, id, 0);
  DWORD_PTR n = 0;
  if (!Until(kLongest, [&] { return Answer(list, LB_GETCOUNT, &n) && int(n) == rows; })) return 1;
  Out(Ms(c.Ms()) + "\n");
  return 0;
}

int Run(std::wstring line) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = si.hStdError = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr);
  PROCESS_INFORMATION pi{};
  Clock c;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 2;
  WaitForSingleObject(pi.hProcess, INFINITE);
  double ms = c.Ms();
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (code != 0) return 3;
  Out(Ms(ms) + "\n");
  return 0;
}

std::string ToCp932(const std::wstring& w) {
  int n = WideCharToMultiByte(932, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(932, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(s.size() - 1);
  return s;
}

// The stored names of a "l -x1" listing: after the "----" rule, a name line
// and a figures line per entry, up to the closing rule.
std::vector<std::string> ListedNames(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < text.size();) {
    size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    std::string ln = text.substr(i, j - i);
    if (!ln.empty() && ln.back() == '\r') ln.pop_back();
    lines.push_back(ln);
    i = j + 1;
  }
  std::vector<std::string> names;
  size_t k = 0;
  while (k < lines.size() && lines[k].rfind("--", 0) != 0) ++k;
  for (++k; k + 1 < lines.size() && lines[k].rfind("-", 0) != 0; k += 2) names.push_back(lines[k]);
  return names;
}

int Dll(const std::wstring& dll, const std::wstring& archive, const std::wstring& out, const std::wstring& verb) {
  HMODULE m = LoadLibraryW(dll.c_str());
  if (!m) return 2;
  using UnLhaFn = int(WINAPI*)(const char*, char*, DWORD);
  auto unlha = reinterpret_cast<UnLhaFn>(reinterpret_cast<void*>(GetProcAddress(m, "UnLha")));
  if (!unlha) return 2;
  std::string arc = ToCp932(archive), folder = ToCp932(out);
  std::vector<char> area(64u << 20);
  if (unlha(("l \"" + arc + "\" -x1").c_str(), area.data(), DWORD(area.size())) != 0) return 3;
  std::vector<std::string> names = ListedNames(area.data());
  if (verb == L"all") {  // one command for every entry, as Extract all sends it
    Clock c;
    int rc = unlha(("x -c \"" + arc + "\" \"" + folder + "\\\" \"*.*\"").c_str(), area.data(), 20000);
    if (rc != 0 && rc != kOutputCut) {
      fprintf(stderr, "rows_probe: Extract all returned %d\n", rc);
      return 4;
    }
    Out(Ms(c.Ms()) + "\n");
    return 0;
  }
  const std::string head = verb == L"d" ? "d --exact \"" : "x -c --exact \"";
  std::string times;
  for (const std::string& name : names) {
    std::string line = head + arc + "\" \"" + folder + "\\\" \"" + name + "\"";
    Clock c;
    int rc = unlha(line.c_str(), area.data(), 20000);
    times += Ms(c.Ms()) + "\n";
    if (rc != 0) {
      fprintf(stderr, "rows_probe: %s returned %d\n", line.c_str(), rc);
      return 4;
    }
  }
  Out(times);
  return 0;
}

int Durable(const std::wstring& file, int bytes, int n) {
  std::vector<char> data(size_t(bytes), 'x');
  std::wstring tmp = file + L".probe.tmp";
  std::string out;
  for (int i = 0; i < n; ++i) {
    Clock c;
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 2;
    DWORD put = 0;
    WriteFile(h, data.data(), DWORD(data.size()), &put, nullptr);
    double write_ms = c.Ms();
    FlushFileBuffers(h);
    double flush_ms = c.Ms();
    CloseHandle(h);
    double close_ms = c.Ms();
    if (!MoveFileExW(tmp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 3;
    double rename_ms = c.Ms();
    out += Ms(write_ms) + " " + Ms(flush_ms - write_ms) + " " + Ms(close_ms - flush_ms) + " " +
           Ms(rename_ms - close_ms) + "\n";
  }
  Out(out);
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
  if (cmd == L"close") return PostMessageW(Handle(arg(2)), WM_CLOSE, 0, 0) ? 0 : 1;
  if (cmd == L"rows") return Rows(Handle(arg(2)));
  if (cmd == L"menu") return PostMessageW(Handle(arg(2)), WM_COMMAND, UINT(num(3)), 0) ? 0 : 1;
  if (cmd == L"extract") return Extract(Handle(arg(2)), UINT(num(3)), arg(4));
  if (cmd == L"delete") return Delete(Handle(arg(2)), UINT(num(3)), num(4));
  if (cmd == L"run") {
    std::wstring line;
    for (size_t i = 2; i < a.size(); ++i) line += (line.empty() ? L"" : L" ") + a[i];
    return Run(line);
  }
  if (cmd == L"dll") return Dll(arg(2), arg(3), arg(4), arg(5));
  if (cmd == L"durable") return Durable(arg(2), num(3), num(4));
  fprintf(stderr, "rows_probe: unknown command\n");
  return 2;
}
