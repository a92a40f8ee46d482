// Sorvane.exe: wires the Win32 platform to Form1 and runs the message loop.
// Start-up order as the form expects: the window exists but stays hidden
// while Form_Load runs (a dialog it opens shows first), then it is shown.
#include <string>

#include "app/form1.h"
#include "app/win32/view.h"
#include "form/texts.h"
#include "platform/win32/archiver.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/cp932.h"
#include "platform/win32/file_dialog.h"
#include "platform/win32/services.h"
#include "platform/win32/shell.h"
#include "platform/win32/view_folders.h"
#include "platform/win32/win.h"
#include "platform/win32/window.h"

using namespace sorvane;
using namespace sorvane::win32;

namespace {

// The arguments after the program's name, as one string: the name may be
// quoted; the blanks after it go, the rest is kept exactly.
std::wstring ArgumentsOf(const wchar_t* line) {
  const wchar_t* p = line;
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  }
  while (*p && *p != L' ' && *p != L'\t') ++p;
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
  Owner owner;

  // The archiver library sits beside the program. Without it the program
  // still runs, and every archive command fails like a failing command does.
  std::wstring dll_path = ProgramFolder() + L"UnLHA.dll";
  DllArchiver dll;
  MissingArchiver missing;
  IArchiver* archiver = &dll;
  if (!dll.Load(dll_path)) {
    std::wstring text = L"UnLHA.dll を読み込めません。アーカイブの操作はできません。\n\n" + dll_path;
    MessageBoxW(nullptr, text.c_str(), L"SORVLIST", MB_OK | MB_ICONERROR);
    archiver = &missing;
  }

  // Read text's folders: what earlier runs left goes first; ours go when
  // this object does, after the last window.
  ViewFolders view_folders;
  System system(ArgumentsOf(GetCommandLineW()), view_folders);
  ViewFolders::SweepStale(Wide(system.GetEnv(texts::kTmpVar)));

  FileDialog dialog(owner);
  Clipboard clipboard(owner);
  Shell shell(view_folders);
  Help help(owner);
  Pointer pointer;
  Messages messages(owner);
  Window window(owner);
  Form1 form(Platform{*archiver, dialog, clipboard, shell, system, help, pointer, messages, window});

  View view(form, window, owner, help);
  if (!view.Create(instance)) return 1;
  form.Form_Load();
  if (!IsWindow(owner.hwnd)) return 0;  // closed during start-up
  view.Show(show_command);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return int(msg.wParam);
}
