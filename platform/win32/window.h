// IWindow on Win32: the main window's caption and size, List1 and the menus.
// The view creates the controls and menus and hands them over with Attach;
// this class only carries out what the model asks.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/owner.h"
#include "platform/window.h"

namespace sorvane::win32 {

// Menu items are WM_COMMAND ids by a fixed rule, so the view and this class
// agree without a table.
constexpr UINT kFirstMenuId = 1000;
constexpr UINT CommandId(MenuItem m) { return kFirstMenuId + UINT(m); }
std::optional<MenuItem> MenuItemOf(UINT id);

// Twips (1/1440 inch) <-> pixels at the display's resolution.
int TwipsToPixelsX(int twips);
int TwipsToPixelsY(int twips);
int PixelsToTwipsX(int pixels);
int PixelsToTwipsY(int pixels);

class Window : public IWindow {
 public:
  explicit Window(const Owner& owner) : owner_(owner) {}

  void AttachList(HWND list) { list_ = list; }
  // A menu the model can enable or open: a submenu and where it hangs (bar
  // menus), or a popup of its own (POPUP, with no parent).
  void AttachMenu(MenuItem item, HMENU menu, HMENU parent, UINT position);

  void SetCaption(const std::string& sjis) override;
  void Close() override;
  void ListClear() override;
  void ListAdd(const std::string& sjis_row) override;
  void ListAddRows(const std::vector<std::string>& sjis_rows) override;
  void ListRemoveRows(const std::vector<bool>& gone) override;
  int ListCount() override;
  std::string ListText(int i) override;
  bool ListSelected(int i) override;
  void ListSetSelected(int i, bool selected) override;
  void ListRemove(int i) override;
  void ListSetSize(int width_twips, int height_twips) override;
  int OuterWidthTwips() override;
  int OuterHeightTwips() override;
  void EnableMenu(MenuItem item, bool enabled) override;
  void PopupMenuAtPointer(MenuItem menu) override;

 private:
  struct MenuRef {
    MenuItem item;
    HMENU menu;
    HMENU parent;
    UINT position;
  };
  const MenuRef* FindMenu(MenuItem item) const;

  const Owner& owner_;
  HWND list_ = nullptr;
  std::vector<MenuRef> menus_;
  // The rows as the model gave them. The list box holds UTF-16, which cannot
  // keep every CP932 byte string (a row may end in half a character), so the
  // bytes are read back from here.
  std::vector<std::string> rows_;
};

}  // namespace sorvane::win32
