// The window as the model drives it: caption, the list, the menus.
#pragma once
#include <string>
#include <vector>

namespace sorvane {

enum class MenuItem {
  FILES, OPEN, FREE, ALLF, DEL, READ, MKE, NON, END,
  EDIT, ALLSEL, copy,
  HELP, BEGINH, KEYW, VARSION,
  POPUP, FREE_P, DEL_P, READ_P,
};

class IWindow {
 public:
  virtual ~IWindow() = default;
  virtual void SetCaption(const std::string& sjis) = 0;
  virtual void Close() = 0;
  // List1
  virtual void ListClear() = 0;
  virtual void ListAdd(const std::string& sjis_row) = 0;
  // Many rows at once: the list redraws once, not per row.
  virtual void ListAddRows(const std::vector<std::string>& sjis_rows) {
    for (const std::string& r : sjis_rows) ListAdd(r);
  }
  virtual int ListCount() = 0;
  virtual std::string ListText(int i) = 0;
  virtual bool ListSelected(int i) = 0;
  virtual void ListSetSelected(int i, bool selected) = 0;
  virtual void ListRemove(int i) = 0;
  // Removes every row i with gone[i] (rows past its end stay); the list
  // redraws once, not per row.
  virtual void ListRemoveRows(const std::vector<bool>& gone) {
    for (size_t i = gone.size(); i-- > 0;)
      if (gone[i]) ListRemove(int(i));
  }
  // List1's size in twips (the resize rule moves only its width and height).
  virtual void ListSetSize(int width_twips, int height_twips) = 0;
  // The window's outer size in twips.
  virtual int OuterWidthTwips() = 0;
  virtual int OuterHeightTwips() = 0;
  // Menus
  virtual void EnableMenu(MenuItem item, bool enabled) = 0;
  virtual void PopupMenuAtPointer(MenuItem menu) = 0;
};

}  // namespace sorvane
