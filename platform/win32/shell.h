// The shell and the process facts start-up reads, on Win32.
#pragma once
#include <string>

#include "platform/shell.h"

namespace sorvane::win32 {

class Shell : public IShell {
 public:
  int FindExecutable(const std::string& file, const std::string& dir, std::string& buffer) override;
  bool StartProgram(const std::u16string& command_line) override;
};

class System : public ISystem {
 public:
  // The command line is cut from the process's own by main and handed in.
  explicit System(std::string command_line) : command_line_(std::move(command_line)) {}
  std::string CommandLine() override { return command_line_; }
  std::string CurrentDirectory() override;
  std::string FirstFile(const std::string& pattern) override;
  std::string GetEnv(const std::string& name) override;
  bool CreateTextFile(const std::string& path, const std::string& text) override;
  bool DeleteFile(const std::string& path) override;
  std::u16string Widen(const std::string& sjis) override;
  bool FileExists(const std::u16string& path) override;
  std::string ThousandsSeparator() override;

 private:
  std::string command_line_;
};

}  // namespace sorvane::win32
