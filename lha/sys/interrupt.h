// What an interrupted program must not leave behind. A writer registers its
// named temporary file here for as long as it exists; unlha installs the
// handlers once (exit_cleanly_on_interrupt), and on SIGINT, SIGTERM or SIGHUP
// (Windows: Ctrl-C, Ctrl-Break, the console closed) every registered file
// is removed before the process ends; on POSIX it then ends by that signal,
// which a shell reports as status 128 + the signal's number. Without the handlers (the DLL, the tests) registering costs
// nothing and does nothing else. A signal that cannot be caught (SIGKILL)
// removes nothing: the writers use unnamed files where they can for that.
#pragma once
#include <string>

namespace lha {

void exit_cleanly_on_interrupt();

// Registers path while it lives; release() (or the destructor) takes it off.
class RemovedOnInterrupt {
 public:
  RemovedOnInterrupt() = default;
  explicit RemovedOnInterrupt(const std::string& path) { hold(path); }
  ~RemovedOnInterrupt() { release(); }
  RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
  RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;
  void hold(const std::string& path);
  void release();

 private:
  int slot_ = -1;
};

}  // namespace lha
