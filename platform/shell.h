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
  // `view_folder` is the folder (from ISystem::MakeViewFolder) whose file the
  // program is given: it is kept at exit while the program still runs.
  virtual bool StartProgram(const std::u16string& command_line, const std::string& view_folder) = 0;
};

class ISystem {
 public:
  virtual ~ISystem() = default;
  // The arguments as one string, as Windows gives them: UTF-16, so that a
  // path CP932 cannot spell is still known for what it is.
  virtual std::u16string CommandLine() = 0;
  // UTF-16, as Windows gives them; the model decides their CP932 form.
  virtual std::u16string CurrentDirectory() = 0;
  virtual std::u16string FirstFile(const std::string& pattern) = 0;  // "" when none
  // UTF-16, as Windows keeps it; "" when unset.
  virtual std::u16string GetEnv(const std::string& name) = 0;
  virtual bool CreateTextFile(const std::string& path, const std::string& text) = 0;
  virtual bool DeleteFile(const std::string& path) = 0;
  // CP932 text as UTF-16, by the system's tables.
  virtual std::u16string Widen(const std::string& sjis) = 0;
  // text in CP932 exactly, into sjis; false when some character has no CP932
  // form (none is replaced by a look-alike or a default character).
  virtual bool ExactCp932(const std::u16string& text, std::string& sjis) = 0;
  // The 8.3 short form of the existing file or folder path; "" when the file
  // system gives none (or the path is not there).
  virtual std::u16string ShortPath(const std::u16string& path) = 0;
  // A new, empty folder inside `parent` for one entry to be shown, named so
  // that no other program's files are there: its full path, "" when none can
  // be made. It goes with its file when the program ends (or, left by a run
  // that ended while its viewer still ran, when the next run starts), a file
  // some program still holds open excepted.
  virtual std::string MakeViewFolder(const std::string& parent) = 0;
  // Whether path names a file that is there (a folder is not one).
  virtual bool FileExists(const std::u16string& path) = 0;
  // The user's thousands separator in CP932: "," on a Japanese system; ""
  // when the system's has no CP932 form.
  virtual std::string ThousandsSeparator() = 0;
};

}  // namespace sorvane
