// Form1's handlers: start-up and exit, the list's size, menu state, the edit
// commands, help and version. The archive commands live in archiver/ and
// ops/; their handlers only call them.
#include "app/form1.h"

#include <algorithm>

#include "app/startup.h"
#include "archiver/names.h"
#include "archiver/open.h"
#include "form/texts.h"
#include "ops/ops.h"

namespace sorvane {

void Form1::Form_Load() { StartUp(*this); }

void Form1::Form_Resize() {
  IWindow& w = platform.window;
  int h = w.OuterHeightTwips();
  int width = w.OuterWidthTwips();
  if (h > 700 && width > 120) {
    // A window just over the limits would give a negative size: none below 0.
    w.ListSetSize(std::max(0, width - 200), std::max(0, h - 1000));
  }
}

void Form1::List1_DblClick() { ShowTextEntries(*this); }

void Form1::List1_MouseDown(int button, int shift, float x, float y) {
  if (button != 2) return;
  IWindow& w = platform.window;
  bool rows = w.ListCount() > 0;
  for (MenuItem m : {MenuItem::FREE_P, MenuItem::DEL_P, MenuItem::READ_P}) w.EnableMenu(m, rows);
  w.PopupMenuAtPointer(MenuItem::POPUP);  // also when empty: the items show disabled
}

void Form1::FILES_Click() {
  IWindow& w = platform.window;
  bool rows = w.ListCount() > 0;
  for (MenuItem m : {MenuItem::FREE, MenuItem::ALLF, MenuItem::DEL, MenuItem::READ, MenuItem::MKE}) {
    w.EnableMenu(m, rows);
  }
}

void Form1::OPEN_Click() { OpenArchive(*this); }
void Form1::FREE_Click() { ExtractSelected(*this); }
void Form1::ALLF_Click() { ExtractAll(*this); }
void Form1::DEL_Click() { DeleteSelected(*this); }
void Form1::READ_Click() { ShowTextEntries(*this); }
void Form1::MKE_Click() { File_Exe(); }
void Form1::END_Click() { platform.window.Close(); }

void Form1::EDIT_Click() {
  IWindow& w = platform.window;
  int rows = w.ListCount();
  w.EnableMenu(MenuItem::ALLSEL, rows > 0);
  bool selected = false;
  for (int i = 0; i < rows && !selected; ++i) selected = w.ListSelected(i);
  w.EnableMenu(MenuItem::copy, selected);
}

void Form1::ALLSEL_Click() {
  IWindow& w = platform.window;
  int rows = w.ListCount();
  for (int i = 0; i < rows; ++i) w.ListSetSelected(i, true);
}

void Form1::copy_Click() {
  // Line feeds alone, the last line too.
  IWindow& w = platform.window;
  std::string text = std::string(texts::kCopyHeader) + '\n';
  int rows = w.ListCount();
  for (int i = 0; i < rows; ++i) {
    if (w.ListSelected(i)) text += w.ListText(i) + '\n';
  }
  platform.clipboard.SetText(text);
}

void Form1::BEGINH_Click() { platform.help.WinHelp(texts::kHelpFileIntro, kHelpContext, 99); }
void Form1::KEYW_Click() { platform.help.WinHelp(texts::kHelpFileKeyword, kHelpPartialKey, 0); }
void Form1::VARSION_Click() { platform.msgbox.Show(texts::kVersionText); }

void Form1::FREE_P_Click() { ExtractSelected(*this); }
void Form1::DEL_P_Click() { DeleteSelected(*this); }
void Form1::READ_P_Click() { ShowTextEntries(*this); }

int Form1::Lenw(const std::string& s) { return ::sorvane::Lenw(s); }
void Form1::File_Exe() { ::sorvane::File_Exe(*this); }

}  // namespace sorvane
