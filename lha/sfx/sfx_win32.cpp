// The Windows self-extractor. Started plainly it asks for a folder (its own
// folder proposed), extracts there with a progress window that can cancel,
// and ends with a message saying what happened. "-d FOLDER" (or /d) extracts
// there without asking; "-q" (or /q) shows nothing at all. The exit code is
// the result code's low byte, so scripts can tell success from failure.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "lha/common/result.h"
#include "lha/sfx/progress_label.h"
#include "lha/sfx/sfx_extract.h"
#include "lha/sys/utf16_win32.h"

namespace {

std::vector<std::string> arguments() {
  std::vector<std::string> out;
  int n = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 1; i < n; ++i) out.push_back(lha::narrow(argv[i]));
  LocalFree(argv);
  return out;
}

std::wstring g_title = L"自己解凍";

void message(const std::wstring& text, UINT icon) {
  MessageBoxW(nullptr, text.c_str(), g_title.c_str(), MB_OK | icon);
}

int CALLBACK browse_callback(HWND wnd, UINT msg, LPARAM, LPARAM data) {
  if (msg == BFFM_INITIALIZED) {
    SendMessageW(wnd, BFFM_SETEXPANDED, TRUE, data);  // Wine selects only what is expanded
    SendMessageW(wnd, BFFM_SETSELECTIONW, TRUE, data);
  }
  return 0;
}

// The folder dialog; empty when the user cancels.
std::wstring ask_folder(const std::wstring& proposed) {
  BROWSEINFOW bi{};
  bi.lpszTitle = L"展開先のフォルダを選んでください。";
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  bi.lpfn = browse_callback;
  bi.lParam = reinterpret_cast<LPARAM>(proposed.c_str());
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  if (!pidl) return {};
  std::wstring path(MAX_PATH, L'\0');
  bool ok = SHGetPathFromIDListW(pidl, path.data()) != 0;
  CoTaskMemFree(pidl);
  if (!ok) return {};
  path.resize(wcslen(path.c_str()));
  return path;
}

constexpr int kCancelId = 100;

// A small window with the entry's name, a bar and a Cancel button, kept
// alive by pumping messages from the progress callback (the extraction runs
// on this thread).
class ProgressWindow final : public lha::Progress {
 public:
  ProgressWindow() {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"SorvaneSfxProgress";
    RegisterClassW(&wc);
    wnd_ = CreateWindowExW(0, wc.lpszClassName, g_title.c_str(),
                           WS_CAPTION | WS_SYSMENU | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 420,
                           150, nullptr, nullptr, inst, this);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    label_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS, 12, 10,
                             380, 20, wnd_, nullptr, inst, nullptr);
    bar_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 12, 36, 380, 18, wnd_,
                           nullptr, inst, nullptr);
    HWND cancel = CreateWindowExW(0, L"BUTTON", L"キャンセル", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                  292, 64, 100, 26, wnd_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCancelId)), inst,
                                  nullptr);
    for (HWND h : {label_, cancel}) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageW(bar_, PBM_SETRANGE32, 0, 1000);
  }
  ~ProgressWindow() override { DestroyWindow(wnd_); }

  bool update(const std::string& name, uint64_t done, uint64_t total) override {
    if (name != shown_) {
      shown_ = name;
      SetWindowTextW(label_, lha::sfx::progress_label(name).c_str());
    }
    WPARAM pos = total ? static_cast<WPARAM>(done * 1000 / total) : 0;
    SendMessageW(bar_, PBM_SETPOS, pos, 0);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    return !cancelled_;
  }

 private:
  static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE)
      SetWindowLongPtrW(w, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    auto* self = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (self && ((msg == WM_COMMAND && LOWORD(wp) == kCancelId) || msg == WM_CLOSE)) {
      self->cancelled_ = true;
      return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
  }

  HWND wnd_ = nullptr, label_ = nullptr, bar_ = nullptr;
  std::string shown_;
  bool cancelled_ = false;
};

// The first lines of the engine's report, enough for a message box.
std::wstring summary(const std::string& text) {
  std::string s;
  size_t lines = 0, at = 0;
  while (at < text.size() && lines < 12) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(at, nl - at);
    if (line.rfind("extracted: ", 0) != 0 && line.rfind("created: ", 0) != 0) {
      s += line + "\r\n";
      ++lines;
    }
    at = nl + 1;
  }
  return lha::widen(s);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace lha::sfx;
  Options o = parse_options(arguments());
  std::string self = self_path();
  std::wstring name = lha::widen(self.substr(self.find_last_of("\\/") + 1));
  g_title = name + L" - 自己解凍";
  if (!o.error.empty() || o.help) {
    if (!o.quiet)
      message((o.error.empty() ? L"" : lha::widen(o.error) + L"\r\n\r\n") +
                  L"使い方: " + name + L" [-d 展開先フォルダ] [-q]\r\n"
                  L"-d  尋ねずにそのフォルダへ展開します\r\n"
                  L"-q  何も表示しません",
              o.help ? MB_ICONINFORMATION : MB_ICONERROR);
    return o.help ? 0 : 0x10;
  }

  std::string folder = o.folder;
  if (folder.empty()) {
    folder = folder_of(self);
    if (!o.quiet) {
      OleInitialize(nullptr);
      std::wstring chosen = ask_folder(lha::widen(folder));
      OleUninitialize();
      if (chosen.empty()) return 0x1B;  // cancelled: nothing was written
      folder = lha::narrow(chosen);
    }
  }

  Outcome r;
  if (o.quiet) {
    r = extract_all(self, folder, nullptr);
    return r.code & 0xFF;
  }
  {
    ProgressWindow progress;
    r = extract_all(self, folder, &progress);
  }
  std::wstring where = lha::widen(folder);
  std::wstring count = std::to_wstring(r.files);
  if (r.code == 0)
    message(L"展開しました。\r\n\r\n" + where + L"\r\n" + count + L" 個のファイル", MB_ICONINFORMATION);
  else if (r.code == lha::kErrCancelled)
    message(L"中止しました。\r\n" + count + L" 個のファイルを展開しました。", MB_ICONWARNING);
  else
    message(L"展開できなかったものがあります。\r\n\r\n" + summary(r.text), MB_ICONERROR);
  return r.code & 0xFF;
}
