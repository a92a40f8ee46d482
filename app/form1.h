// Form1: the program's one window as a model. Each event of the window, its
// list and its menu items is a method here; the Win32 view (app/win32) only
// turns messages into these calls. The platform is reached through the
// interfaces in Platform, which the tests replace with fakes.
#pragma once
#include <string>

#include "form/state.h"

namespace sorvane {

class Form1 : public FormState {
 public:
  explicit Form1(const Platform& p) : FormState(p) {}

  // Window and list events.
  void Form_Load();     // once, before the window is shown
  void Form_Resize();   // also once when the window is first shown
  void List1_DblClick();
  // button: 1 left, 2 right, 4 middle; only the right button acts.
  void List1_MouseDown(int button, int shift, float x, float y);

  // File menu. FILES_Click runs when the menu is opened, before it drops.
  void FILES_Click();
  void OPEN_Click();
  void FREE_Click();
  void ALLF_Click();
  void DEL_Click();
  void READ_Click();
  void MKE_Click();
  void END_Click();

  // Edit menu. EDIT_Click runs when the menu is opened.
  void EDIT_Click();
  void ALLSEL_Click();
  void copy_Click();

  // Help menu.
  void BEGINH_Click();
  void KEYW_Click();
  void VARSION_Click();

  // Popup menu over the list.
  void FREE_P_Click();
  void DEL_P_Click();
  void READ_P_Click();

  // The window's two public methods.
  int Lenw(const std::string& s);
  void File_Exe();
};

}  // namespace sorvane
