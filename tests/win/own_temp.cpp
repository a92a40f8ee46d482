// Linked into every Windows test program: the program gets a temporary
// folder of its own, made at start inside the build tree and removed with
// all it holds at exit, so no run leaves files in the Wine prefix's Temp
// (Wine takes TMP and TEMP from the prefix, not from the Unix environment).
// The programs a test starts (unlha.exe, a self-extractor) inherit it.
// What a program cannot remove at its own exit (a file the DLL still holds
// open, a tree deeper than any Windows path reaches) is removed by the next
// program once its owner has ended, and by scripts/test.sh after the tier.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace sfs = std::filesystem;

// This process's creation time: with the pid, a name no other process has
// had or will have.
unsigned long long created(HANDLE process) {
  FILETIME c, e, k, u;
  if (!GetProcessTimes(process, &c, &e, &k, &u)) return 0;
  return (static_cast<unsigned long long>(c.dwHighDateTime) << 32) | c.dwLowDateTime;
}

std::wstring name_for(DWORD pid, unsigned long long when) {
  return L"t" + std::to_wstring(pid) + L"-" + std::to_wstring(when);
}

sfs::path long_form(const sfs::path& p) { return sfs::path(L"\\\\?\\" + p.wstring()); }

void remove_tree(const sfs::path& dir) {
  std::error_code ec;
  for (auto it = sfs::recursive_directory_iterator(long_form(dir), ec);
       !ec && it != sfs::recursive_directory_iterator(); it.increment(ec))
    SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);  // read-only files too
  sfs::remove_all(long_form(dir), ec);
}

// The folders of programs that have ended.
void sweep(const sfs::path& root) {
  std::error_code ec;
  for (const auto& e : sfs::directory_iterator(root, ec)) {
    std::wstring n = e.path().filename().wstring();
    size_t dash = n.find(L'-');
    if (n.size() < 4 || n[0] != L't' || dash == std::wstring::npos) continue;
    DWORD pid = static_cast<DWORD>(std::wcstoul(n.c_str() + 1, nullptr, 10));
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    bool alive = h && name_for(pid, created(h)) == n;
    if (h) CloseHandle(h);
    if (!alive) remove_tree(e.path());
  }
}

struct OwnTemp {
  sfs::path dir;
  OwnTemp() {
    std::error_code ec;
    sfs::path root(SORVANE_WIN_TEMP_ROOT);  // Z:/..., the build tree
    root.make_preferred();
    sfs::create_directories(root, ec);
    sweep(root);
    dir = root / name_for(GetCurrentProcessId(), created(GetCurrentProcess()));
    if (!sfs::create_directory(dir, ec)) return;
    std::wstring w = dir.wstring() + L"\\";
    SetEnvironmentVariableW(L"TMP", w.c_str());
    SetEnvironmentVariableW(L"TEMP", w.c_str());
    _wputenv_s(L"TMP", w.c_str());
    _wputenv_s(L"TEMP", w.c_str());
  }
  ~OwnTemp() {
    if (!dir.empty()) remove_tree(dir);
  }
};

// Made before main (and GoogleTest's temporary folder), removed after it.
OwnTemp own_temp;

}  // namespace
