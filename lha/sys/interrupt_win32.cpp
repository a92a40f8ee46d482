// interrupt.h on Windows: a console control handler, which runs on a thread
// of its own. The temporary files are opened sharing deletion, so deleting
// one another thread still writes marks it to go when the process's handles
// close; then the process ends.
#include <windows.h>

#include <mutex>
#include <string>

#include "lha/sys/interrupt.h"
#include "lha/sys/utf16_win32.h"

namespace lha {
namespace {

constexpr int kSlots = 8;
std::mutex g_mutex;
std::wstring g_path[kSlots];
bool g_live[kSlots];

// The status as on POSIX: 128 + the signal the event stands for (Ctrl-C
// and Ctrl-Break SIGINT, the console closed SIGHUP, logoff and shutdown
// SIGTERM), never the 0 Wine gives a process its default handler ended.
BOOL WINAPI on_control(DWORD event) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int i = 0; i < kSlots; ++i)
      if (g_live[i]) DeleteFileW(g_path[i].c_str());
  }
  const UINT sig = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 2
                   : event == CTRL_CLOSE_EVENT                         ? 1
                                                                       : 15;
  ExitProcess(128 + sig);
}

}  // namespace

void exit_cleanly_on_interrupt() { SetConsoleCtrlHandler(on_control, TRUE); }

void RemovedOnInterrupt::hold(const std::string& path) {
  release();
  std::lock_guard<std::mutex> lock(g_mutex);
  for (int i = 0; i < kSlots; ++i) {
    if (g_live[i]) continue;
    g_path[i] = wpath(path);
    g_live[i] = true;
    slot_ = i;
    return;
  }
}

void RemovedOnInterrupt::release() {
  if (slot_ < 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_live[slot_] = false;
  slot_ = -1;
}

}  // namespace lha
