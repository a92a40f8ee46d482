// The settings' flag values are the common dialog's own (2 overwrite prompt,
// 4 hide read-only); they are mapped one by one so that nothing else leaks
// through. The explorer style is always on: it is the dialog users know and
// the one whose controls the end-to-end tests address.
#include "platform/win32/file_dialog.h"


#include <algorithm>
#include <vector>

#include "platform/win32/cp932.h"
#include "platform/win32/win.h"

namespace sorvane::win32 {

namespace {

// "desc|pattern|desc|pattern|" -> "desc\0pattern\0desc\0pattern\0\0". The bars
// are replaced after the conversion: 0x7C can be the second byte of a
// double-byte character.
std::wstring FilterPairs(const std::string& filter) {
  std::wstring w = Wide(filter);
  std::replace(w.begin(), w.end(), L'|', L'\0');
  if (w.empty() || w.back() != L'\0') w.push_back(L'\0');
  w.push_back(L'\0');
  return w;
}

DWORD FlagsOf(int flags) {
  DWORD f = OFN_EXPLORER;
  if (flags & 2) f |= OFN_OVERWRITEPROMPT;
  if (flags & 4) f |= OFN_HIDEREADONLY;
  return f;
}

}  // namespace

int FileDialog::Show(CommonDialog& d, bool save) {
  std::wstring filter = FilterPairs(d.Filter);
  std::wstring init_dir = Wide(d.InitDir);
  std::wstring title = Wide(d.DialogTitle);
  std::wstring def_ext = Wide(d.DefaultExt);

  // Room for MaxFileSize characters and the NUL; the current name goes in as
  // the proposal (cut if it would not fit).
  size_t room = size_t(std::max(d.MaxFileSize, 1)) + 1;
  std::vector<wchar_t> file(room, L'\0');
  std::wstring proposal = Wide(d.FileName);
  std::copy_n(proposal.begin(), std::min(proposal.size(), room - 1), file.begin());

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner_.hwnd;
  ofn.lpstrFilter = d.Filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = DWORD(std::max(d.FilterIndex, 0));
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = DWORD(room);
  ofn.lpstrInitialDir = init_dir.empty() ? nullptr : init_dir.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrDefExt = def_ext.empty() ? nullptr : def_ext.c_str();
  ofn.Flags = FlagsOf(d.Flags);

  BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (ok) {
    d.ChosenPath = Utf16(file.data());
    d.FilterIndex = int(ofn.nFilterIndex);
    return 0;
  }
  // A dialog failure carries its own code (never 32755: those are small
  // CDERR_/FNERR_ numbers); a plain cancel has none.
  DWORD err = CommDlgExtendedError();
  if (err != 0) return int(err);
  return d.CancelError ? kCancelError : 0;
}

}  // namespace sorvane::win32
