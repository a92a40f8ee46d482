// fs:: on Windows. Paths arrive as UTF-8 and go to the wide (W) functions as
// UTF-16, so any name works whatever the system code page; long absolute
// paths get the \\?\ prefix so that deep archives can still be extracted.
#include <windows.h>

#include <algorithm>

#include "lha/common/result.h"
#include "lha/sys/file_buffered.h"
#include "lha/sys/file_index_win32.h"
#include "lha/sys/fs.h"
#include "lha/sys/utf16_win32.h"

namespace lha {
namespace {

constexpr int64_t kFiletimeEpoch = 116444736000000000;  // 1601 -> 1970 in 100 ns

int64_t filetime_to_unix(const FILETIME& ft) {
  int64_t v = static_cast<int64_t>(static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
  int64_t d = v - kFiletimeEpoch;
  return d >= 0 ? d / 10000000 : -((-d + 9999999) / 10000000);
}

FILETIME unix_to_filetime(int64_t t) {
  uint64_t v = static_cast<uint64_t>(t * 10000000 + kFiletimeEpoch);
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

class WinFile final : public RawFile {
 public:
  WinFile(HANDLE h, std::string path) : h_(h), path_(std::move(path)) {}
  ~WinFile() override { CloseHandle(h_); }

  // Through the handle's own position, moved only when it is not already
  // there: Wine takes some 50 us for a ReadFile or WriteFile given its
  // offset in an OVERLAPPED, against 1-2 us for a seek and a plain one.
  size_t read_at(uint64_t pos, uint8_t* buf, size_t n) override {
    seek_to(pos);
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
    if (!ReadFile(h_, buf, want, &got, nullptr)) {
      at_ = kUnknown;
      if (GetLastError() == ERROR_HANDLE_EOF) return 0;
      fail(kErrReadInput, "cannot read");
    }
    at_ += got;
    return got;
  }
  void write_at(uint64_t pos, const uint8_t* buf, size_t n) override {
    while (n > 0) {
      seek_to(pos);
      DWORD put = 0;
      DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
      if (!WriteFile(h_, buf, want, &put, nullptr) || put == 0) {
        at_ = kUnknown;
        fail(kErrWrite, "cannot write");
      }
      at_ += put;
      buf += put;
      n -= put;
      pos += put;
    }
  }
  uint64_t size() override {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(h_, &s)) fail(kErrReadInput, "cannot get the size of");
    return static_cast<uint64_t>(s.QuadPart);
  }
  void sync() override {
    if (!FlushFileBuffers(h_)) fail(kErrWrite, "cannot flush");
  }
  void truncate(uint64_t size) override {
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(size);
    at_ = kUnknown;
    if (!SetFilePointerEx(h_, li, nullptr, FILE_BEGIN) || !SetEndOfFile(h_))
      fail(kErrWrite, "cannot truncate");
    at_ = size;
  }
  std::optional<FileStamp> stamp() override {
    FILE_BASIC_INFO basic;
    LARGE_INTEGER size;
    std::optional<uint64_t> index = file_index(h_);
    if (!index || !GetFileInformationByHandleEx(h_, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileSizeEx(h_, &size))
      return std::nullopt;
    FileStamp s;
    s.id[1] = *index;
    s.size = static_cast<uint64_t>(size.QuadPart);
    s.modified = basic.LastWriteTime.QuadPart;
    s.changed = basic.ChangeTime.QuadPart;
    return s;
  }
  bool named_by(const std::string& path) override {
    // GetFileAttributesEx opens nothing: under Wine a stat of its own, no
    // round trip to the server.
    FILE_BASIC_INFO basic;
    LARGE_INTEGER size;
    WIN32_FILE_ATTRIBUTE_DATA named;
    if (!GetFileInformationByHandleEx(h_, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileSizeEx(h_, &size) ||
        !GetFileAttributesExW(wpath(path).c_str(), GetFileExInfoStandard, &named))
      return false;
    auto ticks = [](const FILETIME& t) {
      return static_cast<LONGLONG>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    const LONGLONG named_size =
        static_cast<LONGLONG>((static_cast<uint64_t>(named.nFileSizeHigh) << 32) | named.nFileSizeLow);
    return named_size == size.QuadPart && ticks(named.ftLastWriteTime) == basic.LastWriteTime.QuadPart &&
           ticks(named.ftCreationTime) == basic.CreationTime.QuadPart;
  }

 private:
  static constexpr uint64_t kUnknown = ~uint64_t{0};
  void seek_to(uint64_t pos) {
    if (pos == at_) return;
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(pos);
    if (!SetFilePointerEx(h_, li, nullptr, FILE_BEGIN)) fail(kErrReadInput, "cannot seek in");
    at_ = pos;
  }
  [[noreturn]] void fail(Result code, const char* what) {
    throw Error(code, std::string(what) + " " + path_ + " (error " +
                          std::to_string(GetLastError()) + ")");
  }
  HANDLE h_;
  std::string path_;
  uint64_t at_ = 0;  // where the handle's position is, or kUnknown
};

std::unique_ptr<File> open_with(const std::string& path, DWORD access, DWORD share, DWORD how) {
  HANDLE h = CreateFileW(wpath(path).c_str(), access, share, nullptr, how, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<BufferedFile>(std::make_unique<WinFile>(h, path));
}

DWORD attributes(const std::string& path) { return GetFileAttributesW(wpath(path).c_str()); }

bool is_dir_attr(DWORD a) {
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

namespace fs {

std::unique_ptr<File> open_read(const std::string& path) {
  return open_with(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   OPEN_EXISTING);
}

std::unique_ptr<File> open_read_held(const std::string& path) {
  return open_with(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
}

std::unique_ptr<File> create_new(const std::string& path) {
  return open_with(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                   CREATE_NEW);
}

std::unique_ptr<File> create_unnamed(const std::string&) { return nullptr; }

std::unique_ptr<File> open_update(const std::string& path) {
  return open_with(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
}

FileInfo stat(const std::string& path, bool follow_links) {
  FileInfo info;
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(wpath(path).c_str(), GetFileExInfoStandard, &d)) return info;
  info.exists = true;
  info.is_symlink = (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  DWORD attr = d.dwFileAttributes;
  FILETIME mtime = d.ftLastWriteTime;
  uint64_t size = static_cast<uint64_t>(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
  if (info.is_symlink && follow_links) {
    HANDLE h = CreateFileW(wpath(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FileInfo{};  // a dangling link
    BY_HANDLE_FILE_INFORMATION bh;
    bool ok = GetFileInformationByHandle(h, &bh);
    CloseHandle(h);
    if (!ok) return FileInfo{};
    info.is_symlink = false;
    attr = bh.dwFileAttributes;
    mtime = bh.ftLastWriteTime;
    size = static_cast<uint64_t>(bh.nFileSizeHigh) << 32 | bh.nFileSizeLow;
  }
  info.is_dir = (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.size = info.is_dir ? 0 : size;
  info.mtime = filetime_to_unix(mtime);
  info.dos_attr = static_cast<uint8_t>(attr & 0xFF);
  return info;
}

bool make_dirs(const std::string& path) {
  if (path.empty()) return false;
  if (is_dir_attr(attributes(path))) return true;
  // Skip the root part: "C:\", "\\server\share\" or a leading separator.
  size_t i = 0;
  auto sep = [&](size_t k) { return path[k] == '/' || path[k] == '\\'; };
  if (path.size() >= 2 && path[1] == ':') {
    i = 2;
  } else if (path.size() >= 2 && sep(0) && sep(1)) {
    int seps = 0;
    for (i = 2; i < path.size() && seps < 2; ++i)
      if (sep(i)) ++seps;
  }
  for (; i < path.size(); ++i) {
    if (!sep(i) || i == 0 || sep(i - 1) || path[i - 1] == ':') continue;
    std::string part = path.substr(0, i);
    if (!CreateDirectoryW(wpath(part).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  CreateDirectoryW(wpath(path).c_str(), nullptr);
  return is_dir_attr(attributes(path));
}

bool rename_replace(const std::string& from, const std::string& to) {
  return MoveFileExW(wpath(from).c_str(), wpath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool remove(const std::string& path) {
  DWORD a = attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  std::wstring w = wpath(path);
  auto once = [&] { return (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(w.c_str()) : DeleteFileW(w.c_str()); };
  if (once()) return true;
  // A read-only file cannot be deleted until the flag is off.
  if (!(a & FILE_ATTRIBUTE_READONLY)) return false;
  SetFileAttributesW(w.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
  return once() != 0;
}

bool set_mtime(const std::string& path, int64_t mtime_utc) {
  // Backup semantics open folders too; never through a link.
  HANDLE h = CreateFileW(wpath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME ft = unix_to_filetime(mtime_utc);
  bool ok = SetFileTime(h, nullptr, nullptr, &ft) != 0;
  CloseHandle(h);
  return ok;
}

bool set_unix_mode(const std::string&, uint32_t) { return true; }

bool set_dos_attr(const std::string& path, uint8_t attr) {
  DWORD keep = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
               FILE_ATTRIBUTE_ARCHIVE;
  DWORD a = attr & keep;
  return SetFileAttributesW(wpath(path).c_str(), a ? a : FILE_ATTRIBUTE_NORMAL) != 0;
}

bool make_symlink(const std::string& target, const std::string& path) {
  std::wstring t = widen(target);
  std::replace(t.begin(), t.end(), L'/', L'\\');
  // Developer mode allows links without the privilege; older systems want it.
  const DWORD kUnprivileged = 0x2;
  if (CreateSymbolicLinkW(wpath(path).c_str(), t.c_str(), kUnprivileged)) return true;
  return CreateSymbolicLinkW(wpath(path).c_str(), t.c_str(), 0) != 0;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  std::string pattern = path;
  if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(wpath(pattern).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0) continue;
    names.push_back(narrow(fd.cFileName));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

char separator() { return '\\'; }

int64_t local_utc_offset(int64_t t) {
  FILETIME ft = unix_to_filetime(t), local_ft;
  SYSTEMTIME utc, local;
  if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
      !SystemTimeToFileTime(&local, &local_ft))
    return 0;
  return filetime_to_unix(local_ft) - t;
}

unsigned usable_cores() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  unsigned n = 0;
  for (; process; process &= process - 1) ++n;
  return n;
}

}  // namespace fs
}  // namespace lha
