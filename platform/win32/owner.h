// The main window's handle, shared by the Win32 services that need an owner
// (dialogs, message boxes, WinHelp, the archiver's busy cursor). It is filled
// in once the window exists; until then the services run without an owner.
#pragma once
#include "platform/win32/win.h"

namespace sorvane::win32 {

struct Owner {
  HWND hwnd = nullptr;
};

}  // namespace sorvane::win32
