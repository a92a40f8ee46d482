// write_lock.h on Windows: LockFileEx on the lock file, dropped by the
// system when the handle closes, also when the process dies. Every opener
// shares deletion, so the holder can remove the file as it lets go; while a
// removed file is still open somewhere its name cannot be opened (access
// denied), which is the lock being busy, not a failure.
#include <windows.h>

#include "lha/sys/utf16_win32.h"
#include "lha/sys/interrupt.h"
#include "lha/sys/write_lock.h"

namespace lha {
namespace {

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return GetFileInformationByHandle(a, &ia) && GetFileInformationByHandle(b, &ib) &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class WinWriteLock final : public WriteLock {
 public:
  WinWriteLock(HANDLE h, std::wstring path, const std::string& utf8)
      : h_(h), path_(std::move(path)), on_interrupt_(utf8) {}
  ~WinWriteLock() override {
    on_interrupt_.release();
    HANDLE named = CreateFileW(path_.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (named != INVALID_HANDLE_VALUE) {
      const bool ours = same_file(h_, named);
      CloseHandle(named);
      if (ours) DeleteFileW(path_.c_str());
    }
    CloseHandle(h_);
  }

 private:
  HANDLE h_;
  std::wstring path_;
  RemovedOnInterrupt on_interrupt_;  // an interrupted holder lets go the same way
};

}  // namespace

std::string write_lock_path(const std::string& archive) { return archive + ".unlha-lock"; }

LockTry try_write_lock(const std::string& archive, std::unique_ptr<WriteLock>* held) {
  const std::string utf8 = write_lock_path(archive);
  const std::wstring path = widen(utf8);
  for (int attempt = 0; attempt < 16; ++attempt) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = GetLastError();
      // Removed by its holder but still open somewhere: busy. A name that
      // is not there at all and cannot be made: no lock file here.
      if (err == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
          GetLastError() == ERROR_ACCESS_DENIED)
        return LockTry::kBusy;
      return err == ERROR_SHARING_VIOLATION ? LockTry::kBusy : LockTry::kNoLockFile;
    }
    OVERLAPPED ov = {};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
      const DWORD err = GetLastError();
      CloseHandle(h);
      return err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING ? LockTry::kBusy
                                                                    : LockTry::kNoLockFile;
    }
    HANDLE named = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool same = named != INVALID_HANDLE_VALUE && same_file(h, named);
    if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
    if (same) {
      *held = std::make_unique<WinWriteLock>(h, path, utf8);
      return LockTry::kTaken;
    }
    CloseHandle(h);
  }
  return LockTry::kBusy;
}

}  // namespace lha
