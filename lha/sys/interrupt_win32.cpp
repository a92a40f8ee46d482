// interrupt.h on Windows: a console control handler, which runs on a thread
// of its own. The temporary files are opened sharing deletion, so deleting
// one another thread still writes marks it to go when the process's handles
// close; the default handler then ends the process.
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "lha/sys/interrupt.h"
#include "lha/sys/utf16_win32.h"

namespace lha {
namespace {

constexpr int kSlots = 8;
std::mutex g_mutex;
std::wstring g_path[kSlots];
bool g_live[kSlots];

BOOL WINAPI on_control(DWORD) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (int i = 0; i < kSlots; ++i)
    if (g_live[i]) DeleteFileW(g_path[i].c_str());
  return FALSE;  // and on to the default handler, which ends the process
}

}  // namespace

void exit_cleanly_on_interrupt() { SetConsoleCtrlHandler(on_control, TRUE); }

void RemovedOnInterrupt::hold(const std::string& path) {
  release();
  std::lock_guard<std::mutex> lock(g_mutex);
  for (int i = 0; i < kSlots; ++i) {
    if (g_live[i]) continue;
    g_path[i] = widen(path);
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
