// interrupt.h on POSIX. The handler may only make async-signal-safe calls:
// the paths sit in fixed slots, each published by an atomic state, and the
// handler unlinks the published ones before the process ends.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "lha/sys/interrupt.h"

namespace lha {
namespace {

constexpr int kSlots = 8;
constexpr size_t kMaxPath = 4096;
enum : int { kFree, kFilling, kLive };
std::atomic<int> g_state[kSlots];
char g_path[kSlots][kMaxPath];

// Once the files are gone the process ends by the signal itself, as it
// would have without us: the shell gives 128 + n as its status, and a
// shell loop running unlha stops at Ctrl-C (a plain exit(130) would tell
// bash the program handled it, and the loop would go on).
void on_signal(int sig) {
  for (int i = 0; i < kSlots; ++i)
    if (g_state[i].load() == kLive) ::unlink(g_path[i]);
  ::signal(sig, SIG_DFL);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace

void exit_cleanly_on_interrupt() {
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigfillset(&sa.sa_mask);  // one handler run, not one per signal
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old;
    // A signal ignored when we started (nohup, a background job) stays so.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

void RemovedOnInterrupt::hold(const std::string& path) {
  release();
  if (path.size() >= kMaxPath) return;
  for (int i = 0; i < kSlots; ++i) {
    int free = kFree;
    if (!g_state[i].compare_exchange_strong(free, kFilling)) continue;
    std::memcpy(g_path[i], path.c_str(), path.size() + 1);
    g_state[i].store(kLive);
    slot_ = i;
    return;
  }
}

void RemovedOnInterrupt::release() {
  if (slot_ < 0) return;
  g_state[slot_].store(kFree);
  slot_ = -1;
}

}  // namespace lha
