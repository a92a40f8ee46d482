// The shell and the process facts start-up reads, on Win32.
#pragma once
#include <string>

#include "platform/win32/cp932.h"

#include "platform/shell.h"
#include "platform/win32/view_folders.h"

namespace sorvane::win32 {

class Shell : public IShell {
 public:
  explicit Shell(ViewFolders& folders) : folders_(folders) {}
  int FindExecutable(const std::string& file, const std::string& dir, std::string& buffer) override;
  bool StartProgram(const std::u16string& command_line, const std::string& view_folder) override;

 private:
  ViewFolders& folders_;
};

class System : public ISystem {
 public:
  // The command line is cut from the process's own by main and handed in.
  System(std::wstring command_line, ViewFolders& folders)
      : command_line_(std::move(command_line)), folders_(folders) {}
  std::u16string CommandLine() override { return Utf16(command_line_); }
  std::u16string CurrentDirectory() override;
  std::u16string FirstFile(const std::string& pattern) override;
  std::u16string GetEnv(const std::string& name) override;
  bool CreateTextFile(const std::string& path, const std::string& text) override;
  bool DeleteFile(const std::string& path) override;
  std::u16string Widen(const std::string& sjis) override;
  bool ExactCp932(const std::u16string& text, std::string& sjis) override;
  std::u16string ShortPath(const std::u16string& path) override;
  std::string MakeViewFolder(const std::string& parent) override;
  bool FileExists(const std::u16string& path) override;
  std::string ThousandsSeparator() override;

 private:
  std::wstring command_line_;
  ViewFolders& folders_;
};

}  // namespace sorvane::win32
