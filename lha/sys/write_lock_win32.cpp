// write_lock.h on Windows: LockFileEx on the lock file, dropped by the
// system when the handle closes, also when the process dies. Every opener
// shares deletion; the holder marks the file it holds for deletion through
// its own handle as it lets go (no name looked up: it is that file that
// goes). While a removed file is still open somewhere its name cannot be
// opened (access denied), which is the lock being busy, not a failure.
// Identity is the file index alone, asked of ntdll: the same path is on the
// same volume, and Wine looks the volume serial up slowly (fs_win32.cpp).
#include <windows.h>

#include <optional>

#include "lha/sys/file_index_win32.h"
#include "lha/sys/interrupt.h"
#include "lha/sys/utf16_win32.h"
#include "lha/sys/write_lock.h"

namespace lha {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class WinWriteLock final : public WriteLock {
 public:
  WinWriteLock(HANDLE h, const std::string& path) : h_(h), on_interrupt_(path) {}
  ~WinWriteLock() override {
    on_interrupt_.release();
    FILE_DISPOSITION_INFO gone = {TRUE};
    SetFileInformationByHandle(h_, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(h_);
  }

 private:
  HANDLE h_;
  RemovedOnInterrupt on_interrupt_;  // an interrupted holder lets go the same way
};

}  // namespace

LockTry try_write_lock(const std::string& archive, std::unique_ptr<WriteLock>* held) {
  const std::string utf8 = write_lock_path(archive);
  const std::wstring path = wpath(utf8);
  int denied = 0;
  for (int attempt = 0; attempt < 32; ++attempt) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = GetLastError();
      if (err == ERROR_SHARING_VIOLATION) return LockTry::kBusy;
      // Removed by its holder, which has not closed it yet: gone in a
      // moment, so look again. Denied for longer, or not there and not to
      // be made: no lock file here.
      if ((err == ERROR_ACCESS_DENIED || err == ERROR_DELETE_PENDING) && ++denied < 16) {
        Sleep(1);
        continue;
      }
      return LockTry::kNoLockFile;
    }
    OVERLAPPED ov = {};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
      const DWORD err = GetLastError();
      CloseHandle(h);
      return err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING ? LockTry::kBusy
                                                                    : LockTry::kNoLockFile;
    }
    // Taken: but of the file the path names still, or of one its last
    // holder removed as it let go (a native holder unlinks it at once)?
    HANDLE named = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    bool same = false;
    if (named != INVALID_HANDLE_VALUE) {
      std::optional<uint64_t> a = file_index(h), b = file_index(named);
      same = a && b && *a == *b;
      CloseHandle(named);
    }
    if (same) {
      *held = std::make_unique<WinWriteLock>(h, utf8);
      return LockTry::kTaken;
    }
    CloseHandle(h);
  }
  return LockTry::kBusy;  // the file changed under every attempt: others are at it
}

}  // namespace lha
