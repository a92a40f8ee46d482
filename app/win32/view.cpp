// Message crackers for Form1. Each message becomes one call with plain
// arguments; the model decides everything. Layout in twips as the form was
// designed (client area 6240 x 4428, List1 and Label1 at fixed places).
#include "app/win32/view.h"

#include <commctrl.h>
#include <windowsx.h>

#include "app/win32/font.h"
#include "app/win32/resource.h"
#include "form/texts.h"
#include "platform/win32/cp932.h"

namespace sorvane::win32 {

namespace {

constexpr wchar_t kClassName[] = L"SorvaneForm";
constexpr int kListId = 101;
constexpr int kLabelId = 102;

struct TwipRect {
  int left, top, width, height;
};
constexpr TwipRect kClientArea{1188, 1884, 6240, 4428};  // on the screen
constexpr TwipRect kList1{48, 336, 6108, 3444};
constexpr TwipRect kLabel1{48, 144, 6108, 204};

constexpr DWORD kFrameStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

HWND CreateChild(HWND parent, const wchar_t* cls, DWORD style, DWORD ex_style, const TwipRect& r,
                 int id, const std::wstring& text = {}) {
  return CreateWindowExW(ex_style, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                         TwipsToPixelsX(r.left), TwipsToPixelsY(r.top), TwipsToPixelsX(r.width),
                         TwipsToPixelsY(r.height), parent, reinterpret_cast<HMENU>(INT_PTR(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

// The shift argument of a mouse event: 1 Shift, 2 Ctrl, 4 Alt.
int ShiftState(WPARAM wp) {
  int shift = 0;
  if (wp & MK_SHIFT) shift |= 1;
  if (wp & MK_CONTROL) shift |= 2;
  if (GetKeyState(VK_MENU) < 0) shift |= 4;
  return shift;
}

}  // namespace

View::~View() {
  if (font_) DeleteObject(font_);
  if (popup_) DestroyMenu(popup_);  // not attached to a window, so not freed with it
}

HMENU View::BuildMenus() {
  // Bar menus become submenus of the bar in table order; POPUP is a menu of
  // its own that never goes on the bar. Help-context numbers ride on each
  // item's data for F1.
  bar_ = CreateMenu();
  HMENU current = nullptr;
  UINT bar_position = 0;
  for (const texts::MenuText& m : texts::kMenus) {
    if (m.item == m.parent) {
      current = CreatePopupMenu();
      if (m.on_bar) {
        AppendMenuW(bar_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(current),
                    Wide(m.caption).c_str());
        window_.AttachMenu(m.item, current, bar_, bar_position++);
      } else {
        popup_ = current;
        window_.AttachMenu(m.item, current, nullptr, 0);
      }
      if (m.item == MenuItem::FILES) file_menu_ = current;
      if (m.item == MenuItem::EDIT) edit_menu_ = current;
      continue;
    }
    if (m.separator) {
      AppendMenuW(current, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT id = CommandId(m.item);
    AppendMenuW(current, MF_STRING, id, Wide(m.caption).c_str());
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    info.dwItemData = ULONG_PTR(m.help);
    SetMenuItemInfoW(current, id, FALSE, &info);
  }
  return bar_;
}

bool View::Create(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SORVANE));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_SORVANE), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc)) return false;

  HMENU bar = BuildMenus();
  RECT r{TwipsToPixelsX(kClientArea.left), TwipsToPixelsY(kClientArea.top),
         TwipsToPixelsX(kClientArea.left + kClientArea.width),
         TwipsToPixelsY(kClientArea.top + kClientArea.height)};
  AdjustWindowRectEx(&r, kFrameStyle, TRUE, 0);
  HWND hwnd = CreateWindowExW(0, kClassName, Wide(texts::kAppCaption).c_str(), kFrameStyle, r.left,
                              r.top, r.right - r.left, r.bottom - r.top, nullptr, bar, instance, this);
  return hwnd != nullptr;
}

void View::Show(int show_command) {
  started_ = true;
  ShowWindow(owner_.hwnd, show_command);
  UpdateWindow(owner_.hwnd);
  // The resize event also runs when the window is first shown; showing a
  // window at the size it was made with sends no WM_SIZE of its own.
  if (!resized_) form_.Form_Resize();
  SetFocus(list_);
}

LRESULT CALLBACK View::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<View*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->owner_.hwnd = hwnd;
  }
  auto* self = reinterpret_cast<View*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->OnMessage(hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

void View::OnCreate(HWND hwnd) {
  font_ = CreateWindowFont();
  list_ = CreateChild(hwnd, L"LISTBOX",
                      WS_VSCROLL | WS_TABSTOP | LBS_EXTENDEDSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                      WS_EX_CLIENTEDGE, kList1, kListId);
  label_ = CreateChild(hwnd, L"STATIC", SS_LEFT | SS_NOPREFIX, 0, kLabel1, kLabelId,
                       Wide(texts::kLabel1Caption));
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // A classic subclass: under Wine, comctl32's SetWindowSubclass made every
  // row added to the list measurably slower (seconds for 10,000 rows).
  SetWindowLongPtrW(list_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  list_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc)));
  window_.AttachList(list_);
}

LRESULT View::OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      OnCreate(hwnd);
      return 0;
    case WM_SIZE:
      if (started_) {
        resized_ = true;
        form_.Form_Resize();
      }
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
      return 0;
    case WM_INITMENUPOPUP:
      if (!HIWORD(lp)) OnInitMenuPopup(reinterpret_cast<HMENU>(wp));
      return 0;
    case WM_SETCURSOR:
      if (Pointer::IsBusy()) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lp) == label_) {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_SETFOCUS:
      SetFocus(list_);
      return 0;
    case WM_HELP:
      OnHelp(reinterpret_cast<const HELPINFO*>(lp));
      return TRUE;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void View::OnCommand(UINT id, UINT code, HWND control) {
  if (control) {
    if (control == list_ && code == LBN_DBLCLK) form_.List1_DblClick();
    return;
  }
  auto item = MenuItemOf(id);
  if (!item) return;
  switch (*item) {
    case MenuItem::OPEN: form_.OPEN_Click(); break;
    case MenuItem::FREE: form_.FREE_Click(); break;
    case MenuItem::ALLF: form_.ALLF_Click(); break;
    case MenuItem::DEL: form_.DEL_Click(); break;
    case MenuItem::READ: form_.READ_Click(); break;
    case MenuItem::MKE: form_.MKE_Click(); break;
    case MenuItem::END: form_.END_Click(); break;
    case MenuItem::ALLSEL: form_.ALLSEL_Click(); break;
    case MenuItem::copy: form_.copy_Click(); break;
    case MenuItem::BEGINH: form_.BEGINH_Click(); break;
    case MenuItem::KEYW: form_.KEYW_Click(); break;
    case MenuItem::VARSION: form_.VARSION_Click(); break;
    case MenuItem::FREE_P: form_.FREE_P_Click(); break;
    case MenuItem::DEL_P: form_.DEL_P_Click(); break;
    case MenuItem::READ_P: form_.READ_P_Click(); break;
    default: break;
  }
}

void View::OnInitMenuPopup(HMENU menu) {
  // Opening the File or Edit menu is the menu's own click event.
  if (menu == file_menu_) form_.FILES_Click();
  if (menu == edit_menu_) form_.EDIT_Click();
}

void View::OnListMouseDown(UINT msg, WPARAM wp, LPARAM lp) {
  int button = msg == WM_LBUTTONDOWN ? 1 : msg == WM_RBUTTONDOWN ? 2 : 4;
  float x = float(PixelsToTwipsX(GET_X_LPARAM(lp)));
  float y = float(PixelsToTwipsY(GET_Y_LPARAM(lp)));
  form_.List1_MouseDown(button, ShiftState(wp), x, y);
}

void View::OnHelp(const HELPINFO* info) {
  // F1 on a highlighted menu item opens its topic; items without one (0) and
  // everything else are left alone.
  if (!info || info->iContextType != HELPINFO_MENUITEM) return;
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_DATA;
  HMENU menu = reinterpret_cast<HMENU>(info->hItemHandle);
  if (!GetMenuItemInfoW(menu, UINT(info->iCtrlId), FALSE, &mi) || mi.dwItemData == 0) return;
  help_.WinHelp(texts::kHelpFileIntro, kHelpContext, uint32_t(mi.dwItemData));
}

LRESULT CALLBACK View::ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<View*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      // The list's own handling first (a left click selects before the event,
      // as the user sees it), then the model's mouse-down event.
      LRESULT r = CallWindowProcW(self->list_proc_, hwnd, msg, wp, lp);
      self->OnListMouseDown(msg, wp, lp);
      return r;
    }
  }
  return CallWindowProcW(self->list_proc_, hwnd, msg, wp, lp);
}

}  // namespace sorvane::win32
