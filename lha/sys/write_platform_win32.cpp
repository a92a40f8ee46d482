// write_platform.h on Windows: identity by volume serial number and file
// index, times as FILETIMEs. Paths arrive in UTF-8 and go to the W calls.
#include <windows.h>

#include "lha/sys/utf16_win32.h"
#include "lha/sys/write_platform.h"

namespace lha {
namespace {

// Folders open only with FILE_FLAG_BACKUP_SEMANTICS; no access is needed to
// read the identity.
HANDLE open_for_query(const std::string& path) {
  return CreateFileW(wpath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

uint64_t as_u64(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  HANDLE ha = open_for_query(a);
  if (ha == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileInformationByHandle(ha, &ia) != 0;
  CloseHandle(ha);
  if (!ok) return false;
  HANDLE hb = open_for_query(b);
  if (hb == INVALID_HANDLE_VALUE) return false;
  ok = GetFileInformationByHandle(hb, &ib) != 0;
  CloseHandle(hb);
  return ok && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

std::optional<std::string> read_link(const std::string&) { return std::nullopt; }

InputDetails input_details(const std::string& path) {
  InputDetails d;
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (GetFileAttributesExW(wpath(path).c_str(), GetFileExInfoStandard, &a)) {
    d.win_ctime = as_u64(a.ftCreationTime);
    d.win_mtime = as_u64(a.ftLastWriteTime);
    d.win_atime = as_u64(a.ftLastAccessTime);
  }
  return d;
}

std::optional<FileStamp> file_stamp(const std::string& path, bool) {
  // Links are followed on Windows (read_link never names one).
  HANDLE h = open_for_query(path);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION i;
  FILE_BASIC_INFO basic;
  // The change time, as File::stamp gives it: a rewrite in place that puts
  // the size and the last-write time back moves it still (the creation
  // time it stood for before does not move at all).
  bool ok = GetFileInformationByHandle(h, &i) != 0 &&
            GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) != 0;
  CloseHandle(h);
  if (!ok) return std::nullopt;
  FileStamp s;
  s.id[0] = i.dwVolumeSerialNumber;
  s.id[1] = (static_cast<uint64_t>(i.nFileIndexHigh) << 32) | i.nFileIndexLow;
  s.size = (static_cast<uint64_t>(i.nFileSizeHigh) << 32) | i.nFileSizeLow;
  s.modified = static_cast<int64_t>(as_u64(i.ftLastWriteTime));
  s.changed = basic.ChangeTime.QuadPart;
  return s;
}

bool sync_folder_of(const std::string&) { return true; }

std::optional<std::string> environment_value(const char* name) {
  const std::wstring w = widen(name);
  DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring v(n, L'\0');
  n = GetEnvironmentVariableW(w.c_str(), v.data(), n);
  v.resize(n);
  return narrow(v);
}

}  // namespace lha
