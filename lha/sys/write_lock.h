// The lock that keeps two writers of one archive apart. Each writer reads
// the archive, writes a new one and renames it over the old; two at once
// would each put their own in place and the later rename would throw away
// the earlier one's change. The lock is not taken on the archive itself,
// which the rename replaces, but on a sibling file, "ARCHIVE.unlha-lock",
// with a lock the system drops when its holder ends however it ends (an
// open-file-description lock, or flock, on POSIX; LockFileEx on Windows).
// The holder removes the file before it lets go, so a waiter that wakes up
// holding the lock of a file no longer there starts again (the path is
// checked to name the file locked). A file left by a killed writer is empty
// and unlocked: the next writer takes it at once and removes it. Readers
// never look at it.
#pragma once
#include <memory>
#include <string>

namespace lha {

class WriteLock {
 public:
  virtual ~WriteLock() = default;  // removes the lock file, then lets go
};

// The lock file of the archive at path.
inline std::string write_lock_path(const std::string& archive) { return archive + ".unlha-lock"; }

enum class LockTry { kTaken, kBusy, kNoLockFile };

// One attempt, never waiting: kTaken with *held set; kBusy while another
// writer holds it; kNoLockFile when the file cannot be made at all (a folder
// that takes no new files, where the archive cannot be written either).
LockTry try_write_lock(const std::string& archive, std::unique_ptr<WriteLock>* held);

}  // namespace lha
