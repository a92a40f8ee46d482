// The library's entries (lha/dll):
//   int   UnLha(const char* command, char* output, DWORD size)
//   int   UnLhaSetCursorMode(int mode)
//   DWORD UnLhaOutputNeeded(void)        (optional)
// Command and output are CP932 bytes, handed over untouched.
#include "platform/win32/archiver.h"

#include <algorithm>
#include <vector>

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

}  // namespace sorvane::win32
