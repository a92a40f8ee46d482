// Removal never follows a link: a folder or file that is a reparse point is
// removed as the link itself (or left), never entered, so a junction planted
// under our name cannot lead the sweep into another folder. Only files are
// deleted, one level down: Read text writes no deeper.
#include "platform/win32/view_folders.h"

#include <cwchar>

namespace sorvane::win32 {

namespace {

constexpr wchar_t kPrefix[] = L"Sorvane-view-";

std::wstring Join(const std::wstring& parent, const std::wstring& name) {
  if (parent.empty() || parent.back() == L'\\' || parent.back() == L'/') return parent + name;
  return parent + L'\\' + name;
}

// Deletes the plain files in folder, then the folder if that left it empty.
void Remove(const std::wstring& folder) {
  DWORD attr = GetFileAttributesW(folder.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) return;
  if (!(attr & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(Join(folder, L"*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::wstring file = Join(folder, fd.cFileName);
        // An entry may come read-only; a link is deleted as itself.
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY) &&
            !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
          SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        DeleteFileW(file.c_str());  // fails while a program holds it open
      } while (FindNextFileW(h, &fd));
      FindClose(h);
    }
  }
  RemoveDirectoryW(folder.c_str());  // fails while anything is left
}

bool Running(HANDLE process) { return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

// Whether the process pid runs; a pid we cannot look at counts as running.
bool PidRunning(DWORD pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  bool running = Running(h);
  CloseHandle(h);
  return running;
}

}  // namespace

ViewFolders::~ViewFolders() {
  for (Made& m : made_) {
    if (!Running(m.viewer)) Remove(m.path);
    if (m.viewer) CloseHandle(m.viewer);
  }
}

std::wstring ViewFolders::Make(const std::wstring& parent) {
  wchar_t name[64];
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::swprintf(name, 64, L"%ls%lx-%x", kPrefix, static_cast<unsigned long>(GetCurrentProcessId()),
                  ++next_);
    std::wstring path = Join(parent, name);
    if (CreateDirectoryW(path.c_str(), nullptr)) {
      made_.push_back({path, nullptr});
      return path;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return {};
}

void ViewFolders::Started(const std::wstring& folder, HANDLE process) {
  for (Made& m : made_) {
    if (m.path == folder && !m.viewer) {
      m.viewer = process;
      return;
    }
  }
  CloseHandle(process);
}

void ViewFolders::SweepStale(const std::wstring& temp) {
  if (temp.empty()) return;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(Join(temp, std::wstring(kPrefix) + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  const size_t prefix = std::wcslen(kPrefix);
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        _wcsnicmp(fd.cFileName, kPrefix, prefix) != 0) {
      continue;  // the pattern matches short names too
    }
    const wchar_t* pid_at = fd.cFileName + prefix;
    wchar_t* end = nullptr;
    unsigned long pid = std::wcstoul(pid_at, &end, 16);
    if (end == pid_at || *end != L'-' || pid == GetCurrentProcessId() || PidRunning(DWORD(pid)))
      continue;
    Remove(Join(temp, fd.cFileName));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

}  // namespace sorvane::win32
