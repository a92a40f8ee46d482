// The library's entries (lha/dll):
//   int   UnLha(const char* command, char* output, DWORD size)
//   int   UnLhaSetCursorMode(int mode)
//   DWORD UnLhaOutputNeeded(void)        (optional)
//   DWORD UnLhaTargetPathsW(const char* command, wchar_t* paths, DWORD room)
//                                        (optional: UTF-16 paths, NUL after
//                                        each and one more at the end)
// Command and output are CP932 bytes, handed over untouched.
#include "platform/win32/archiver.h"

#include <algorithm>
#include <vector>

#include "platform/win32/cp932.h"

namespace sorvane::win32 {

DllArchiver::~DllArchiver() {
  if (module_) FreeLibrary(module_);
}

bool DllArchiver::Load(const std::wstring& dll_path) {
  module_ = LoadLibraryW(dll_path.c_str());
  if (!module_) return false;
  unlha_ = reinterpret_cast<UnLhaFn>(reinterpret_cast<void*>(GetProcAddress(module_, "UnLha")));
  set_cursor_mode_ = reinterpret_cast<SetCursorModeFn>(
      reinterpret_cast<void*>(GetProcAddress(module_, "UnLhaSetCursorMode")));
  output_needed_ = reinterpret_cast<OutputNeededFn>(
      reinterpret_cast<void*>(GetProcAddress(module_, "UnLhaOutputNeeded")));
  target_paths_ = reinterpret_cast<TargetPathsFn>(
      reinterpret_cast<void*>(GetProcAddress(module_, "UnLhaTargetPathsW")));
  if (!unlha_) {
    FreeLibrary(module_);
    module_ = nullptr;
    return false;
  }
  return true;
}

int DllArchiver::UnLha(const std::string& command, std::string& output, uint32_t size) {
  // The library may write `size` bytes plus its NUL; give it at least that
  // much room whatever the caller's string holds, then hand the bytes back in
  // the caller's length (grown to `size` if it was shorter).
  std::vector<char> area(std::max<size_t>(output.size(), size) + 1, '\0');
  std::copy(output.begin(), output.end(), area.begin());
  int rc = unlha_(command.c_str(), area.data(), size);
  output.assign(area.data(), std::max<size_t>(output.size(), size));
  return rc;
}

int DllArchiver::UnLhaSetCursorMode(int mode) {
  return set_cursor_mode_ ? set_cursor_mode_(mode) : 0;
}

uint32_t DllArchiver::OutputNeeded() { return output_needed_ ? output_needed_() : 0; }

std::u16string DllArchiver::TargetPath(const std::string& command) {
  if (!target_paths_) return {};
  // Room for the usual path at once; the list's own size when it is longer.
  std::vector<wchar_t> list(1024, L'\0');
  DWORD need = target_paths_(command.c_str(), list.data(), DWORD(list.size()));
  if (need > list.size()) {
    list.assign(need, L'\0');
    if (target_paths_(command.c_str(), list.data(), need) != need) return {};
  }
  if (need == 0) return {};
  return Utf16(list.data());
}

}  // namespace sorvane::win32
