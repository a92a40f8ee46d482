// The Win32 view of Form1: the window class, the controls, the menus built
// from the menu table, and a window procedure that turns each message into
// one call of a Form1 handler. Nothing here decides what a command does.
#pragma once
#include "app/form1.h"
#include "platform/win32/owner.h"
#include "platform/win32/services.h"
#include "platform/win32/window.h"
#include "platform/win32/win.h"

namespace sorvane::win32 {

class View {
 public:
  View(Form1& form, Window& window, Owner& owner, IHelp& help)
      : form_(form), window_(window), owner_(owner), help_(help) {}
  ~View();

  // Creates the window (hidden), its controls and menus; fills owner.hwnd.
  bool Create(HINSTANCE instance);
  // After Form_Load: shows the window, then runs the first resize.
  void Show(int show_command);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void OnCreate(HWND hwnd);
  void OnCommand(UINT id, UINT code, HWND control);
  void OnInitMenuPopup(HMENU menu);
  void OnListMouseDown(UINT msg, WPARAM wp, LPARAM lp);
  void OnHelp(const HELPINFO* info);
  HMENU BuildMenus();

  Form1& form_;
  Window& window_;
  Owner& owner_;
  IHelp& help_;
  HFONT font_ = nullptr;
  WNDPROC list_proc_ = nullptr;
  HWND list_ = nullptr;
  HWND label_ = nullptr;
  HMENU bar_ = nullptr;
  HMENU popup_ = nullptr;
  HMENU file_menu_ = nullptr;
  HMENU edit_menu_ = nullptr;
  bool started_ = false;  // Form_Load has run: events go to the model from now on
  bool resized_ = false;  // a WM_SIZE reached the model after start-up
};

}  // namespace sorvane::win32
