// List1 is a LBS_EXTENDEDSEL list box; rows go in as UTF-16 and are read
// back from the CP932 copy kept beside it. Menus are enabled by command id
// (items) or by position (the menus on the bar).
#include "platform/win32/window.h"

#include <algorithm>

#include "platform/win32/cp932.h"
#include "platform/win32/win.h"

namespace sorvane::win32 {

namespace {

int ScreenDpi(int axis) {
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, axis);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

constexpr int kTwipsPerInch = 1440;

}  // namespace

std::optional<MenuItem> MenuItemOf(UINT id) {
  if (id < kFirstMenuId || id > CommandId(MenuItem::READ_P)) return std::nullopt;
  return MenuItem(id - kFirstMenuId);
}

int TwipsToPixelsX(int twips) { return MulDiv(twips, ScreenDpi(LOGPIXELSX), kTwipsPerInch); }
int TwipsToPixelsY(int twips) { return MulDiv(twips, ScreenDpi(LOGPIXELSY), kTwipsPerInch); }
int PixelsToTwipsX(int pixels) { return MulDiv(pixels, kTwipsPerInch, ScreenDpi(LOGPIXELSX)); }
int PixelsToTwipsY(int pixels) { return MulDiv(pixels, kTwipsPerInch, ScreenDpi(LOGPIXELSY)); }

void Window::AttachMenu(MenuItem item, HMENU menu, HMENU parent, UINT position) {
  menus_.push_back({item, menu, parent, position});
}

const Window::MenuRef* Window::FindMenu(MenuItem item) const {
  for (const MenuRef& m : menus_)
    if (m.item == item) return &m;
  return nullptr;
}

void Window::SetCaption(const std::string& sjis) { SetWindowTextW(owner_.hwnd, Wide(sjis).c_str()); }

void Window::Close() { DestroyWindow(owner_.hwnd); }

void Window::ListClear() {
  SendMessageW(list_, LB_RESETCONTENT, 0, 0);
  rows_.clear();
}

void Window::ListAdd(const std::string& sjis_row) {
  std::wstring w = Wide(sjis_row);
  SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
  rows_.push_back(sjis_row);
}

void Window::ListAddRows(const std::vector<std::string>& sjis_rows) {
  // Redraw off while filling: a visible list box otherwise repaints itself
  // and its scroll bar for every row.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  size_t bytes = 0;
  for (const std::string& r : sjis_rows) bytes += (r.size() + 1) * sizeof(wchar_t);
  SendMessageW(list_, LB_INITSTORAGE, WPARAM(sjis_rows.size()), LPARAM(bytes));
  for (const std::string& r : sjis_rows) ListAdd(r);
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
}

int Window::ListCount() { return int(SendMessageW(list_, LB_GETCOUNT, 0, 0)); }

std::string Window::ListText(int i) {
  return i >= 0 && size_t(i) < rows_.size() ? rows_[size_t(i)] : std::string();
}

bool Window::ListSelected(int i) { return SendMessageW(list_, LB_GETSEL, WPARAM(i), 0) > 0; }

void Window::ListSetSelected(int i, bool selected) {
  SendMessageW(list_, LB_SETSEL, selected ? TRUE : FALSE, LPARAM(i));
}

void Window::ListRemove(int i) {
  if (i < 0 || size_t(i) >= rows_.size()) return;
  SendMessageW(list_, LB_DELETESTRING, WPARAM(i), 0);
  rows_.erase(rows_.begin() + i);
}

void Window::ListRemoveRows(const std::vector<bool>& gone) {
  // Redraw off, as for the fill: under Wine a visible list box repaints for
  // every row removed, some 5 ms each.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  size_t kept = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (i < gone.size() && gone[i]) continue;
    if (kept != i) rows_[kept] = std::move(rows_[i]);
    ++kept;
  }
  for (size_t i = std::min(gone.size(), size_t(ListCount())); i-- > 0;)
    if (gone[i]) SendMessageW(list_, LB_DELETESTRING, WPARAM(i), 0);
  rows_.resize(kept);
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
}

void Window::ListSetSize(int width_twips, int height_twips) {
  // Never below zero, whatever the model computes for a very small window.
  int w = TwipsToPixelsX(std::max(width_twips, 0));
  int h = TwipsToPixelsY(std::max(height_twips, 0));
  SetWindowPos(list_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int Window::OuterWidthTwips() {
  RECT r{};
  GetWindowRect(owner_.hwnd, &r);
  return PixelsToTwipsX(r.right - r.left);
}

int Window::OuterHeightTwips() {
  RECT r{};
  GetWindowRect(owner_.hwnd, &r);
  return PixelsToTwipsY(r.bottom - r.top);
}

void Window::EnableMenu(MenuItem item, bool enabled) {
  UINT state = enabled ? MF_ENABLED : MF_GRAYED;
  if (const MenuRef* m = FindMenu(item)) {
    if (m->parent) {
      EnableMenuItem(m->parent, m->position, MF_BYPOSITION | state);
      DrawMenuBar(owner_.hwnd);
    }
    return;
  }
  // An item: found by its id in whichever menu holds it.
  for (const MenuRef& m : menus_)
    if (EnableMenuItem(m.menu, CommandId(item), MF_BYCOMMAND | state) != -1) return;
}

void Window::PopupMenuAtPointer(MenuItem menu) {
  const MenuRef* m = FindMenu(menu);
  if (!m) return;
  POINT pt{};
  GetCursorPos(&pt);
  // No alignment or default item: the menu's top-left corner at the pointer.
  TrackPopupMenu(m->menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, pt.x, pt.y, 0, owner_.hwnd,
                 nullptr);
}

}  // namespace sorvane::win32
