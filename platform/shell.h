// The shell: finding the program associated with a document, starting a
// program, and the process and file-system facts start-up reads.
#pragma once
#include <string>

namespace sorvane {

class IShell {
 public:
  virtual ~IShell() = default;
  // FindExecutable(file, dir, buffer): writes into `buffer` (its size is the
  // room) what the lookup gives, NUL-terminated when it fits. Returns the
  // lookup's code.
  virtual int FindExecutable(const std::string& file, const std::string& dir,
                             std::string& buffer) = 0;
  // Starts a program from a command line in a normal activated window and
  // returns at once; false when it could not be started. The line is UTF-16,
  // as Windows takes it, so a document's path keeps every character.
  virtual bool StartProgram(const std::u16string& command_line) = 0;
};

class ISystem {
 public:
  virtual ~ISystem() = default;
  virtual std::string CommandLine() = 0;       // the arguments as one string
  virtual std::string CurrentDirectory() = 0;
  virtual std::string FirstFile(const std::string& pattern) = 0;  // "" when none
  virtual std::string GetEnv(const std::string& name) = 0;        // "" when unset
  virtual bool CreateTextFile(const std::string& path, const std::string& text) = 0;
  virtual bool DeleteFile(const std::string& path) = 0;
  // CP932 text as UTF-16, by the system's tables.
  virtual std::u16string Widen(const std::string& sjis) = 0;
  // Whether path names a file that is there (a folder is not one).
  virtual bool FileExists(const std::u16string& path) = 0;
  // The user's thousands separator in CP932: "," on a Japanese system; ""
  // when the system's has no CP932 form.
  virtual std::string ThousandsSeparator() = 0;
};

}  // namespace sorvane
