// UnLHA.dll: the engine behind the archiver-library interface Sorvane calls.
// Command line and output text are CP932; paths are converted to UTF-8 for
// the engine, which opens files through the W APIs, so Japanese names work
// whatever the system code page. Calls are serialised: the engine keeps no
// global state, but the output-size memo and the cursor mode are shared.
//
// A caller whose area cuts a listing (or who passed none, to ask for the room
// first) calls again with the room it was told: the listing is kept until
// the next call, and that call is served from it when it is the same command
// line and the archive still has the size and time it had, so a large
// archive is read once and not twice.
//
// The window sends one command per row it acts on. The archive those
// commands read is kept between calls (kept_archive.h), so each row finds its
// entry without reading every header again, and its file stays open while
// the calls keep coming.
#include <windows.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lha/commands/alias.h"
#include "lha/commands/command.h"
#include "lha/commands/kept_archive.h"
#include "lha/common/result.h"
#include "lha/dll/progress_win32.h"
#include "lha/format/text.h"
#include "lha/sys/utf16_win32.h"

namespace {

std::mutex g_mutex;
int g_cursor_mode = 0;
DWORD g_needed = 0;
HINSTANCE g_instance = nullptr;
lha::ArchiveKeeper g_keeper;

// The archive's file stays open between calls (kept_archive.h) while calls
// keep coming; once none has come for kHold a thread of ours closes it, and
// other programs may rename, delete or replace it again. The thread holds a
// reference on the DLL, so FreeLibrary cannot unload the code it runs.
constexpr std::chrono::milliseconds kHold{100};
std::chrono::steady_clock::time_point g_last_call;
bool g_releasing = false;  // that thread runs

DWORD WINAPI release_when_idle(void* module) {
  for (;;) {
    std::chrono::steady_clock::duration wait;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      wait = g_last_call + kHold - std::chrono::steady_clock::now();
      if (wait <= wait.zero()) {
        g_keeper.release_file();
        g_releasing = false;
        break;
      }
    }
    Sleep(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
  }
  FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
}

// At the end of every call, under g_mutex.
void hold_for_a_while() {
  g_last_call = std::chrono::steady_clock::now();
  if (g_releasing || !g_keeper.holds_file()) return;
  HMODULE self = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                         reinterpret_cast<LPCWSTR>(&release_when_idle), &self)) {
    if (HANDLE t = CreateThread(nullptr, 0, release_when_idle, self, 0, nullptr)) {
      CloseHandle(t);
      g_releasing = true;
      return;
    }
    FreeLibrary(self);
  }
  g_keeper.release_file();  // no thread to close it later: now
}

struct CutListing {
  std::string command;
  lha::CommandOutput out;
};
std::optional<CutListing> g_cut;  // the last call's listing, when it was cut

// The kept listing, if the call asks for it again and the archive is as it was.
std::optional<lha::CommandOutput> take_cut(const char* command) {
  std::optional<CutListing> cut = std::move(g_cut);
  g_cut.reset();
  if (!cut || cut->command != command || !cut->out.listed) return std::nullopt;
  if (lha::stamp_archive(cut->out.listed->path) != cut->out.listed) return std::nullopt;
  return std::move(cut->out);
}

// The longest prefix of text that fits in room bytes without splitting a
// double-byte character.
size_t cut_cp932(const std::string& text, size_t room) {
  size_t i = 0;
  while (i < text.size()) {
    size_t n =
        lha::is_cp932_lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (i + n > room) break;
    i += n;
  }
  return i;
}

// Whether the command reports its progress as it works: x e t d and the
// writing verbs do, unless -n keeps the progress sink away.
bool reports_progress(const char* command) {
  try {
    lha::ParsedCommand c = lha::parse_command(lha::to_utf8(command, lha::Charset::kCp932));
    return std::string_view("xetdaufmcs").find(c.command) != std::string_view::npos && !c.has("n");
  } catch (...) {
    return false;
  }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_instance = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

// Runs one command. The text always ends with a NUL when outputSize > 0 and
// never overruns the area; when it had to be cut the result is kErrOutputCut
// (unless the command failed anyway; a listing of a damaged archive counts as
// done) and UnLhaOutputNeeded tells the size
// that would have held it. With no area (NULL or 0) nothing is written and
// the text is not missed.
extern "C" int WINAPI UnLha(const char* command, char* output, DWORD outputSize) {
  std::lock_guard<std::mutex> lock(g_mutex);
  int code;
  try {
    if (!command) command = "";
    // The wait cursor, loaded once. Under Wine each cursor call is a round
    // trip to its server (0.05-0.1 ms), for every row of a run of row
    // commands, which end long before anyone could see it: a command that
    // reports its progress puts it up itself once it has run a while, any
    // other (l, v, or -n) at once. It is put back only when it was not up
    // already (the program shows it over a whole run of commands).
    static const HCURSOR wait = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT));
    const bool lazy = g_cursor_mode == 1 && reports_progress(command);
    HCURSOR previous = g_cursor_mode == 1 && !lazy ? SetCursor(wait) : wait;
    std::optional<lha::CommandOutput> kept = take_cut(command);
    lha::CommandContext ctx;
    ctx.io_charset = lha::Charset::kCp932;
    ctx.make_progress = [lazy] { return lha::make_progress_window(g_instance, lazy ? wait : nullptr); };
    ctx.keeper = &g_keeper;
    lha::CommandOutput out = kept ? std::move(*kept) : lha::run_command(command, ctx);
    if (previous != wait) SetCursor(previous);
    code = out.code;
    g_needed = static_cast<DWORD>(out.text.size() + 1);
    bool whole = false;
    if (output && outputSize > 0) {
      size_t n = out.text.size();
      whole = n <= outputSize - 1;
      if (!whole) {
        n = cut_cp932(out.text, outputSize - 1);
        // A damaged archive still lists what it holds: its listing is cut
        // like any other, so the caller asks again for the rest.
        if ((code & 0x8000) == 0 || (out.listed && code == lha::kErrDamaged))
          code = lha::kErrOutputCut;
      }
      std::memcpy(output, out.text.data(), n);
      output[n] = '\0';
    }
    // Asked without an area (for the room first) counts as cut.
    if (!whole && out.listed) g_cut = CutListing{command, std::move(out)};
  } catch (...) {
    code = lha::kErrInternal;
    if (output && outputSize > 0) output[0] = '\0';
  }
  hold_for_a_while();
  return code;
}

// 1: show the hourglass while a command works; 0: leave the cursor alone.
extern "C" int WINAPI UnLhaSetCursorMode(int mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  int previous = g_cursor_mode;
  g_cursor_mode = mode;
  return previous;
}

// Bytes (with the NUL) the last UnLha text needed.
extern "C" DWORD WINAPI UnLhaOutputNeeded(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_needed;
}

// Where the "x" or "e" command line `command` (CP932, as for UnLha) would
// write each entry it selects, without writing anything: full paths in
// UTF-16, each ended by a NUL and the list by one more. The path is the one
// extraction writes to, which the CP932 text of the listing may not spell
// ("??.txt" for a UTF-8 "한국.txt") and the safety rules may have changed
// ("_CON.txt"). Returns the characters the list needs, both final NULs
// counted, and writes it when `room` holds that many (else an empty list,
// room allowing); 0 when there is no path to tell: the command is no x or e,
// cannot be read, or selects nothing that would be written.
extern "C" DWORD WINAPI UnLhaTargetPathsW(const char* command, wchar_t* paths, DWORD room) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::wstring list;
  try {
    lha::CommandContext ctx;
    ctx.io_charset = lha::Charset::kCp932;
    ctx.targets_only = true;
    ctx.keeper = &g_keeper;
    lha::CommandOutput out = lha::run_command(command ? command : "", ctx);
    for (const std::string& target : out.targets) {
      std::wstring w = lha::widen(target);
      DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
      if (n > 0) {
        std::wstring full(n, L'\0');
        n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
        full.resize(n);
        w = std::move(full);
      }
      list += w;
      list += L'\0';
    }
  } catch (...) {
    list.clear();
  }
  hold_for_a_while();
  if (paths && room > 0) paths[0] = L'\0';
  if (paths && room > 1) paths[1] = L'\0';
  if (list.empty()) return 0;
  list += L'\0';
  if (paths && room >= list.size()) std::memcpy(paths, list.data(), list.size() * sizeof(wchar_t));
  return static_cast<DWORD>(list.size());
}
