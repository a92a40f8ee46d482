// UnLHA.dll loaded at run time, and a stand-in for when it is missing: the
// program still starts, and every archive command then fails the ordinary
// way (a non-zero result, which the model reports as "err").
#pragma once
#include "platform/win32/win.h"

#include <string>

#include "platform/archiver.h"

namespace sorvane::win32 {

class DllArchiver : public IArchiver {
 public:
  DllArchiver() = default;
  ~DllArchiver() override;
  // Loads the library and its entries; false when the file or UnLha is missing.
  bool Load(const std::wstring& dll_path);

  int UnLha(const std::string& command, std::string& output, uint32_t size) override;
  int UnLhaSetCursorMode(int mode) override;
  uint32_t OutputNeeded() override;
  std::u16string TargetPath(const std::string& command) override;

 private:
  using UnLhaFn = int(WINAPI*)(const char*, char*, DWORD);
  using SetCursorModeFn = int(WINAPI*)(int);
  using OutputNeededFn = DWORD(WINAPI*)();
  using TargetPathsFn = DWORD(WINAPI*)(const char*, wchar_t*, DWORD);

  HMODULE module_ = nullptr;
  UnLhaFn unlha_ = nullptr;
  SetCursorModeFn set_cursor_mode_ = nullptr;
  OutputNeededFn output_needed_ = nullptr;
  TargetPathsFn target_paths_ = nullptr;
};

class MissingArchiver : public IArchiver {
 public:
  // The code every command returns: "archive cannot be opened" in the
  // library's own numbering, so it reads the same as a real failure.
  static constexpr int kUnavailable = 0x8011;
  int UnLha(const std::string&, std::string&, uint32_t) override { return kUnavailable; }
  int UnLhaSetCursorMode(int) override { return 0; }
  uint32_t OutputNeeded() override { return 0; }
  std::u16string TargetPath(const std::string&) override { return {}; }
};

}  // namespace sorvane::win32
