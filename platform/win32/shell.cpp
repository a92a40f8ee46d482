// Shell and file-system calls, all through the wide API with CP932 at the
// edge.
#include "platform/win32/shell.h"


#include <algorithm>
#include <vector>

#include "platform/win32/cp932.h"
#include "platform/win32/locale.h"
#include "platform/win32/win.h"

namespace sorvane::win32 {

int Shell::FindExecutable(const std::string& file, const std::string& dir, std::string& buffer) {
  wchar_t found[MAX_PATH + 1] = {};
  HINSTANCE rc = FindExecutableW(Wide(file).c_str(), Wide(dir).c_str(), found);
  // The caller's buffer is the room: the answer and its NUL when they fit,
  // else as much of the answer as fits, with no NUL (as a fixed-size buffer
  // would be filled).
  std::string answer = Sjis(found);
  if (answer.size() < buffer.size()) {
    std::copy(answer.begin(), answer.end(), buffer.begin());
    buffer[answer.size()] = '\0';
  } else {
    std::copy_n(answer.begin(), buffer.size(), buffer.begin());
  }
  return int(reinterpret_cast<INT_PTR>(rc));
}

bool Shell::StartProgram(const std::u16string& command_line, const std::string& view_folder) {
  std::wstring cmd = Wide(command_line);
  std::vector<wchar_t> writable(cmd.begin(), cmd.end());
  writable.push_back(L'\0');
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  folders_.Started(Wide(view_folder), pi.hProcess);
  return true;
}

std::u16string System::CurrentDirectory() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring w(n, L'\0');
  n = GetCurrentDirectoryW(n, w.data());
  w.resize(n);
  return Utf16(w);
}

std::u16string System::FirstFile(const std::string& pattern) {
  // Ordinary files only: folders, hidden and system files are passed over.
  constexpr DWORD kNotOrdinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(Wide(pattern).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::u16string name;
  do {
    if (!(fd.dwFileAttributes & kNotOrdinary)) {
      name = Utf16(fd.cFileName);
      break;
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return name;
}

std::u16string System::GetEnv(const std::string& name) {
  std::wstring w = Wide(name);
  DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(w.c_str(), value.data(), n);
  value.resize(n);
  return Utf16(value);
}

bool System::CreateTextFile(const std::string& path, const std::string& text) {
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == text.size();
}

bool System::DeleteFile(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

std::u16string System::Widen(const std::string& sjis) { return Utf16(Wide(sjis)); }

bool System::ExactCp932(const std::u16string& text, std::string& sjis) {
  return ExactSjis(Wide(text), sjis);
}

std::u16string System::ShortPath(const std::u16string& path) {
  std::wstring w = Wide(path);
  DWORD n = GetShortPathNameW(w.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring shorter(n, L'\0');
  n = GetShortPathNameW(w.c_str(), shorter.data(), n);
  if (n == 0 || n >= shorter.size()) return {};
  shorter.resize(n);
  return Utf16(shorter);
}

std::string System::MakeViewFolder(const std::string& parent) {
  std::wstring made = folders_.Make(Wide(parent));
  if (made.empty()) return {};
  // In full, as the library reports the files it writes there (a TMP that
  // is relative, or not in its plain form, would never match them).
  DWORD n = GetFullPathNameW(made.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  n = n ? GetFullPathNameW(made.c_str(), n, full.data(), nullptr) : 0;
  if (n == 0 || n >= full.size()) return {};
  full.resize(n);
  std::string sjis;
  return ExactSjis(full, sjis) ? sjis : std::string();
}

bool System::FileExists(const std::u16string& path) {
  DWORD attr = GetFileAttributesW(Wide(path).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

std::string System::ThousandsSeparator() { return ThousandsSeparatorOf(LOCALE_NAME_USER_DEFAULT); }

}  // namespace sorvane::win32
