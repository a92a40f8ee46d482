// fs::Folder on Windows: a folder held by a handle, and every name opened
// relative to it (NtCreateFile with a root directory, the NT form of the
// *at() calls; the Win32 API has none). A path is resolved once, however
// deep: by full paths, Wine walked the whole path again on every call, and
// depth 1,800 took two minutes.
//
// A new file is a hidden temporary in its folder, written, timed and given
// its attributes through its handle, then renamed relative to the folder;
// one that is never named is deleted on close.
//
// What a name opened is checked by where the handle ended up (its final
// path, the object's name), not by its attributes alone: Wine reports no reparse point for a
// Unix symbolic link and opens right through it, so a folder or file
// reached through one shows as a path outside the folder it was looked up
// in. A name that opens a file of another name in the same folder is that
// file's 8.3 short name.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "lha/common/result.h"
#include "lha/sys/fs.h"
#include "lha/sys/name_case.h"
#include "lha/sys/utf16_win32.h"

namespace lha {
namespace {

constexpr NTSTATUS kStatusCollision = static_cast<NTSTATUS>(0xC0000035);     // name exists
constexpr NTSTATUS kStatusNotADirectory = static_cast<NTSTATUS>(0xC0000103);
constexpr NTSTATUS kStatusAccessDenied = static_cast<NTSTATUS>(0xC0000022);
constexpr int64_t kFiletimeEpoch = 116444736000000000;  // 1601 -> 1970 in 100 ns

// ntdll's calls, looked up once: every process has ntdll loaded.
struct Nt {
  decltype(&NtCreateFile) create_file;
  decltype(&NtSetInformationFile) set_information;
  decltype(&RtlNtStatusToDosError) to_dos_error;
  decltype(&NtQueryObject) query_object;
};

const Nt& nt() {
  static const Nt calls = [] {
    HMODULE m = GetModuleHandleW(L"ntdll.dll");
    Nt n;
    n.create_file = reinterpret_cast<decltype(&NtCreateFile)>(
        reinterpret_cast<void*>(GetProcAddress(m, "NtCreateFile")));
    n.set_information = reinterpret_cast<decltype(&NtSetInformationFile)>(
        reinterpret_cast<void*>(GetProcAddress(m, "NtSetInformationFile")));
    n.to_dos_error = reinterpret_cast<decltype(&RtlNtStatusToDosError)>(
        reinterpret_cast<void*>(GetProcAddress(m, "RtlNtStatusToDosError")));
    n.query_object = reinterpret_cast<decltype(&NtQueryObject)>(
        reinterpret_cast<void*>(GetProcAddress(m, "NtQueryObject")));
    return n;
  }();
  return calls;
}

std::string error_text(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w = n && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) LocalFree(buf);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.'))
    w.pop_back();
  return w.empty() ? "error " + std::to_string(code) : narrow(w);
}

fs::FsError failed(NTSTATUS st) {
  return {fs::FsError::kFailed, error_text(nt().to_dos_error(st))};
}

void set_error(fs::FsError* err, fs::FsError e) {
  if (err) *err = std::move(e);
}

// The path a handle ended up at (links resolved): its object name, volume
// and all, as NtQueryObject gives it; empty when it cannot tell.
// GetFinalPathNameByHandle would say the same, but Wine's fails past
// MAX_PATH.
std::wstring final_path(HANDLE h) {
  thread_local std::vector<uint8_t> buf(sizeof(UNICODE_STRING) + 65536 + sizeof(wchar_t));
  ULONG got = 0;
  if (nt().query_object(h, ObjectNameInformation, buf.data(), static_cast<ULONG>(buf.size()), &got) < 0)
    return {};
  const auto* name = reinterpret_cast<const UNICODE_STRING*>(buf.data());
  return std::wstring(name->Buffer, name->Length / sizeof(wchar_t));
}

bool same_ignoring_case(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Where the name looked up in folder `in` ended up (`at`; both final paths).
enum class Reached { kItself, kOtherName, kElsewhere };

Reached reached(const std::wstring& in, const std::string& name, const std::wstring& at) {
  std::wstring_view folder = in;
  while (!folder.empty() && folder.back() == L'\\') folder.remove_suffix(1);
  const size_t cut = at.rfind(L'\\');
  if (in.empty() || cut == std::wstring::npos ||
      !same_ignoring_case(std::wstring_view(at).substr(0, cut), folder))
    return Reached::kElsewhere;
  if (same_ignoring_case(std::wstring_view(at).substr(cut + 1), widen(name))) return Reached::kItself;
  // Any other name is a link to a neighbour.
  return may_be_short_name(name) ? Reached::kOtherName : Reached::kElsewhere;
}

FILETIME unix_to_filetime(int64_t t) {
  uint64_t v = static_cast<uint64_t>(t * 10000000 + kFiletimeEpoch);
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

std::string temp_name() {
  static std::atomic<uint64_t> counter{0};
  uint64_t v = (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
               (++counter * 0x9E3779B97F4A7C15ull) ^ GetTickCount64();
  static const char kHex[] = "0123456789abcdef";
  std::string s = ".unlha-";
  for (int i = 0; i < 8; ++i, v >>= 4) s += kHex[v & 15];
  return s + ".tmp";
}

// name (one component) below root, as NtCreateFile opens it: names compare
// without case, as Win32 calls compare them.
NTSTATUS open_at(HANDLE root, const std::string& name, ACCESS_MASK access, ULONG disposition,
                 ULONG options, HANDLE* out, ULONG_PTR* what = nullptr) {
  std::wstring w = widen(name);
  UNICODE_STRING us;
  us.Buffer = w.data();
  us.Length = us.MaximumLength = static_cast<USHORT>(w.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, root, nullptr);
  IO_STATUS_BLOCK io{};
  NTSTATUS st = nt().create_file(out, access | SYNCHRONIZE, &oa, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition,
                                 options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (what) *what = io.Information;
  return st;
}

// Attributes through a handle: 0 leaves a time unchanged.
bool set_attributes(HANDLE h, DWORD attr) {
  FILE_BASIC_INFORMATION info{};
  info.FileAttributes = attr ? attr : FILE_ATTRIBUTE_NORMAL;
  IO_STATUS_BLOCK io{};
  return nt().set_information(h, &io, &info, sizeof info, FileBasicInformation) >= 0;
}

DWORD kept_attributes(uint8_t dos_attr) {
  return dos_attr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                     FILE_ATTRIBUTE_ARCHIVE);
}

class WinNewFile final : public fs::NewFile {
 public:
  WinNewFile(HANDLE dir, HANDLE h) : dir_(dir), h_(h) {}
  ~WinNewFile() override {
    if (h_ == INVALID_HANDLE_VALUE) return;
    if (!placed_) {
      FILE_DISPOSITION_INFORMATION gone{TRUE};
      IO_STATUS_BLOCK io{};
      nt().set_information(h_, &io, &gone, sizeof gone, FileDispositionInformation);
    }
    CloseHandle(h_);
  }

  void write(const uint8_t* p, size_t n) override {
    while (n > 0) {
      DWORD put = 0;
      DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
      if (!WriteFile(h_, p, want, &put, nullptr) || put == 0)
        throw Error(kErrWrite, error_text(GetLastError()));  // the caller says which file
      p += put;
      n -= put;
    }
  }

  void set_mtime(int64_t mtime_utc) override {
    FILETIME ft = unix_to_filetime(mtime_utc);
    SetFileTime(h_, nullptr, nullptr, &ft);
  }

  bool place(const std::string& name, bool replace, uint8_t dos_attr, fs::FsError* err) override {
    NTSTATUS st = rename(name, replace);
    if (st == kStatusAccessDenied && replace) {
      // A read-only file refuses to be replaced until it is not.
      HANDLE old;
      if (open_at(dir_, name, FILE_WRITE_ATTRIBUTES, FILE_OPEN,
                  FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &old) >= 0) {
        set_attributes(old, FILE_ATTRIBUTE_NORMAL);
        CloseHandle(old);
        st = rename(name, replace);
      }
    }
    if (st < 0) {
      if (st == kStatusCollision)
        set_error(err, {fs::FsError::kExists, error_text(nt().to_dos_error(st))});
      else
        set_error(err, failed(st));
      return false;
    }
    placed_ = true;
    set_attributes(h_, kept_attributes(dos_attr));
    BOOL closed = CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    if (!closed) return set_error(err, {fs::FsError::kFailed, error_text(GetLastError())}), false;
    return true;
  }

 private:
  NTSTATUS rename(const std::string& name, bool replace) {
    std::wstring w = widen(name);
    std::vector<uint8_t> buf(sizeof(FILE_RENAME_INFORMATION) + w.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buf.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = dir_;
    info->FileNameLength = static_cast<ULONG>(w.size() * sizeof(wchar_t));
    std::copy(w.begin(), w.end(), info->FileName);
    IO_STATUS_BLOCK io{};
    return nt().set_information(h_, &io, info, static_cast<ULONG>(buf.size()), FileRenameInformation);
  }

  HANDLE dir_, h_;
  bool placed_ = false;
};

constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

class WinFolder final : public fs::Folder {
 public:
  WinFolder(HANDLE h, std::wstring path) : h_(h), path_(std::move(path)) {}
  ~WinFolder() override { CloseHandle(h_); }

  FileInfo look(const std::string& name) override {
    FileInfo info;
    HANDLE h;
    if (open_at(h_, name, FILE_READ_ATTRIBUTES, FILE_OPEN, FILE_OPEN_REPARSE_POINT, &h) < 0)
      return info;
    BY_HANDLE_FILE_INFORMATION bh;
    if (GetFileInformationByHandle(h, &bh)) {
      const Reached where = reached(path_, name, final_path(h));
      info.exists = true;
      info.is_symlink = (bh.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
                        where == Reached::kElsewhere;
      info.alias = where == Reached::kOtherName;
      info.is_dir = (bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      info.size = info.is_dir ? 0 : static_cast<uint64_t>(bh.nFileSizeHigh) << 32 | bh.nFileSizeLow;
      int64_t v = static_cast<int64_t>(static_cast<uint64_t>(bh.ftLastWriteTime.dwHighDateTime) << 32 |
                                       bh.ftLastWriteTime.dwLowDateTime) -
                  kFiletimeEpoch;
      info.mtime = v >= 0 ? v / 10000000 : -((-v + 9999999) / 10000000);
      info.dos_attr = static_cast<uint8_t>(bh.dwFileAttributes & 0xFF);
    }
    CloseHandle(h);
    return info;
  }

  std::shared_ptr<fs::Folder> open_sub(const std::string& name, bool create, bool* made,
                                       fs::FsError* err) override {
    if (made) *made = false;
    HANDLE h;
    ULONG_PTR what = 0;
    const ULONG options = FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;
    // Folders get their time set at the end: ask for that right where it
    // is granted, and go without where it is not.
    NTSTATUS st = open_at(h_, name, kFolderAccess | FILE_WRITE_ATTRIBUTES,
                          create ? FILE_OPEN_IF : FILE_OPEN, options, &h, &what);
    if (st == kStatusAccessDenied)
      st = open_at(h_, name, kFolderAccess, create ? FILE_OPEN_IF : FILE_OPEN, options, &h, &what);
    if (st == kStatusNotADirectory) return set_error(err, {fs::FsError::kNotFolder, "not a folder"}), nullptr;
    if (st < 0) return set_error(err, failed(st)), nullptr;
    BY_HANDLE_FILE_INFORMATION bh;
    std::wstring at = final_path(h);
    const Reached where = reached(path_, name, at);
    if (where == Reached::kElsewhere ||
        (GetFileInformationByHandle(h, &bh) && (bh.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
      CloseHandle(h);
      return set_error(err, {fs::FsError::kLink, "a link or junction"}), nullptr;
    }
    if (where == Reached::kOtherName) {
      CloseHandle(h);
      return set_error(err, {fs::FsError::kFailed, "it is the short name of another folder"}), nullptr;
    }
    if (made) *made = what == FILE_CREATED;
    return std::make_shared<WinFolder>(h, std::move(at));
  }

  std::unique_ptr<fs::NewFile> new_file(uint32_t, fs::FsError* err) override {
    NTSTATUS st = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
      HANDLE h;
      st = open_at(h_, temp_name(), GENERIC_WRITE | DELETE, FILE_CREATE, FILE_NON_DIRECTORY_FILE, &h);
      if (st >= 0) return std::make_unique<WinNewFile>(h_, h);
      if (st != kStatusCollision) break;
    }
    set_error(err, failed(st));
    return nullptr;
  }

  bool make_symlink(const std::string& target, const std::string& name,
                    fs::FsError* err) override {
    if (target.find('\0') != std::string::npos) {
      set_error(err, {fs::FsError::kFailed, "the target holds a NUL"});
      return false;
    }
    std::wstring self(32768, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h_, self.data(), static_cast<DWORD>(self.size()), 0);
    if (n == 0 || n >= self.size()) {
      set_error(err, {fs::FsError::kFailed, error_text(GetLastError())});
      return false;
    }
    self.resize(n);
    if (fs::make_symlink(target, narrow(self) + "\\" + name)) return true;
    set_error(err, {fs::FsError::kFailed, error_text(GetLastError())});
    return false;
  }

  bool remove(const std::string& name) override {
    HANDLE h;
    if (open_at(h_, name, DELETE, FILE_OPEN, FILE_OPEN_REPARSE_POINT, &h) < 0) return false;
    FILE_DISPOSITION_INFORMATION gone{TRUE};
    IO_STATUS_BLOCK io{};
    bool ok = nt().set_information(h, &io, &gone, sizeof gone, FileDispositionInformation) >= 0;
    CloseHandle(h);
    return ok;
  }

  bool set_own(std::optional<uint32_t>, std::optional<int64_t> mtime,
               std::optional<uint8_t> dos_attr) override {
    bool ok = true;
    if (mtime) {
      FILETIME ft = unix_to_filetime(*mtime);
      ok = SetFileTime(h_, nullptr, nullptr, &ft) != 0;
    }
    if (dos_attr) ok = set_attributes(h_, kept_attributes(*dos_attr) | FILE_ATTRIBUTE_DIRECTORY) && ok;
    return ok;
  }

 private:
  HANDLE h_;
  std::wstring path_;  // where h_ is: what names below it must be found under
};

}  // namespace

namespace fs {

std::shared_ptr<Folder> open_folder(const std::string& path, bool create, bool* made,
                                    FsError* err) {
  if (made) *made = false;
  if (create && !fs::stat(path, true).is_dir) {
    if (!make_dirs(path)) {
      set_error(err, {FsError::kFailed, error_text(GetLastError())});
      return nullptr;
    }
    if (made) *made = true;
  }
  // The full path, in the form that lifts the length limit.
  std::wstring w = widen(path);
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n > 0) {
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    full.resize(n);
    if (full.size() >= 240 && full.rfind(L"\\\\", 0) != 0) full = L"\\\\?\\" + full;
    w = full;
  }
  HANDLE h = CreateFileW(w.c_str(), kFolderAccess | FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    h = CreateFileW(w.c_str(), kFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    set_error(err, {FsError::kFailed, error_text(GetLastError())});
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION bh;
  if (!GetFileInformationByHandle(h, &bh) || !(bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    set_error(err, {FsError::kNotFolder, "not a folder"});
    return nullptr;
  }
  return std::make_shared<WinFolder>(h, final_path(h));
}

uint32_t umask_bits() { return 0; }

std::string last_error_text() { return error_text(GetLastError()); }

}  // namespace fs
}  // namespace lha
