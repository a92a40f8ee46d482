// The progress window runs on its own thread: the caller's thread is busy in
// UnLha and must not pump messages (that would let the program re-enter the
// DLL from a menu). update() only stores numbers under a lock (and, once,
// puts the wait cursor up); the window thread redraws them ten times a
// second and reports Cancel through a flag.
#include "lha/dll/progress_win32.h"

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include "lha/format/text.h"
#include "lha/sys/utf16_win32.h"

namespace lha {

namespace {

constexpr wchar_t kClassName[] = L"SorvaneUnLhaProgress";
constexpr int kIdName = 100, kIdPercent = 101, kIdBar = 102;
constexpr UINT_PTR kTimer = 1;

class WindowProgress : public Progress {
 public:
  WindowProgress(HINSTANCE instance, HCURSOR wait) : instance_(instance), wait_(wait) {}

  ~WindowProgress() override {
    if (thread_.joinable()) {
      stop_ = true;
      if (HWND w = hwnd_.load()) PostMessageW(w, WM_CLOSE, 0, 0);
      thread_.join();
    }
    if (cursor_up_ && previous_ != wait_) SetCursor(previous_);
  }

  bool update(const std::string& name, uint64_t done, uint64_t total) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (name != name_utf8_) {
        name_utf8_ = name;
        name_ = widen(printable(name));  // as listings show it: no control reorders the line
      }
      done_ = done;
      total_ = total;
    }
    if (!thread_.joinable() || (wait_ && !cursor_up_)) {
      auto taken = std::chrono::steady_clock::now() - start_;
      if (wait_ && !cursor_up_ && taken >= std::chrono::milliseconds(100)) {
        previous_ = SetCursor(wait_);  // update() runs on the caller's thread
        cursor_up_ = true;
      }
      if (!thread_.joinable() && taken >= std::chrono::milliseconds(500))
        thread_ = std::thread([this] { window_thread(); });
    }
    return !cancelled_;
  }

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<WindowProgress*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
      case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        break;
      }
      case WM_COMMAND:
        if (LOWORD(wp) == IDCANCEL && self) self->cancelled_ = true;
        return 0;
      case WM_TIMER:
        if (self) self->redraw(hwnd);
        return 0;
      case WM_CLOSE:
        if (self && self->stop_)
          DestroyWindow(hwnd);
        else if (self)
          self->cancelled_ = true;
        return 0;
      case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  void redraw(HWND hwnd) {
    std::wstring name;
    uint64_t done, total;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      name = name_;
      done = done_;
      total = total_;
    }
    int pct = total ? static_cast<int>(done * 100 / total) : 100;
    SetDlgItemTextW(hwnd, kIdName, name.c_str());
    SetDlgItemTextW(hwnd, kIdPercent, (std::to_wstring(pct) + L"%").c_str());
    SendDlgItemMessageW(hwnd, kIdBar, PBM_SETPOS, pct, 0);
  }

  void window_thread() {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = instance_;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);  // fails harmlessly when already registered

    const int w = 380, h = 150;
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"UnLHA",
                                WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, w, h, nullptr, nullptr,
                                instance_, this);
    if (!hwnd) return;
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int cx, int cy, int cw,
                     int ch, int id) {
      HWND c =
          CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, cx, cy, cw, ch, hwnd,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
      SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    };
    child(L"STATIC", L"", SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX, 12, 10, 350, 18, kIdName);
    child(PROGRESS_CLASSW, L"", 0, 12, 34, 300, 18, kIdBar);
    child(L"STATIC", L"0%", SS_RIGHT, 316, 34, 46, 18, kIdPercent);
    child(L"BUTTON", L"キャンセル", BS_PUSHBUTTON, 140, 66, 96, 26, IDCANCEL);
    redraw(hwnd);
    SetTimer(hwnd, kTimer, 100, nullptr);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    hwnd_ = hwnd;
    if (stop_) PostMessageW(hwnd, WM_CLOSE, 0, 0);  // the work ended while we were starting
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      if (!IsDialogMessageW(hwnd, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
    hwnd_ = nullptr;
  }

  HINSTANCE instance_;
  HCURSOR wait_, previous_ = nullptr;
  bool cursor_up_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::thread thread_;
  std::atomic<HWND> hwnd_{nullptr};
  std::atomic<bool> cancelled_{false}, stop_{false};
  std::mutex mutex_;
  std::string name_utf8_;
  std::wstring name_;
  uint64_t done_ = 0, total_ = 0;
};

}  // namespace

std::unique_ptr<Progress> make_progress_window(HINSTANCE instance, HCURSOR wait) {
  return std::make_unique<WindowProgress>(instance, wait);
}

}  // namespace lha
