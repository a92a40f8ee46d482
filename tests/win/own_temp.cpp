// Linked into every Windows test program: the program gets a temporary
// folder of its own, made at start inside the build tree and removed with
// all it holds at exit, so no run leaves files in the Wine prefix's Temp
// (Wine takes TMP and TEMP from the prefix, not from the Unix environment).
// The programs a test starts (unlha.exe, a self-extractor) inherit it. A
// tree deeper than any Windows path reaches (the extraction tests make
// them) stays behind for scripts/test.sh to remove from the Unix side.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct OwnTemp {
  std::filesystem::path dir;
  OwnTemp() {
    std::error_code ec;
    std::filesystem::path root(SORVANE_WIN_TEMP_ROOT);  // Z:/..., the build tree
    root.make_preferred();
    std::filesystem::create_directories(root, ec);
    std::wstring name = L"t";
    name += std::to_wstring(GetCurrentProcessId());
    name += L"-";
    name += std::to_wstring(GetTickCount64());
    dir = root / name;
    if (!std::filesystem::create_directory(dir, ec)) return;
    std::wstring w = dir.wstring() + L"\\";
    SetEnvironmentVariableW(L"TMP", w.c_str());
    SetEnvironmentVariableW(L"TEMP", w.c_str());
    _wputenv_s(L"TMP", w.c_str());
    _wputenv_s(L"TEMP", w.c_str());
  }
  ~OwnTemp() {
    std::error_code ec;
    // Through \\?\: a test's tree may hold paths past MAX_PATH.
    if (!dir.empty()) std::filesystem::remove_all(L"\\\\?\\" + dir.wstring(), ec);
  }
};

// Made before main (and GoogleTest's temporary folder), removed after it.
OwnTemp own_temp;

}  // namespace
