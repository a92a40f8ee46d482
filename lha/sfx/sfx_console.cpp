// The console self-extractor: "NAME [-d FOLDER] [-q]" extracts the archive
// appended to this program into FOLDER, or into the program's own folder,
// printing a line per entry unless -q. Built for Linux natively and as a
// Windows console program; the exit status is the result code's low byte.
#include <cstdio>
#include <string>
#include <vector>

#include "lha/sfx/sfx_extract.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include "lha/sys/utf16_win32.h"
#endif

namespace {

std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> out;
#ifdef _WIN32
  (void)argc, (void)argv;
  int n = 0;
  wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 1; i < n; ++i) {
    out.push_back(lha::narrow(w[i]));
  }
  LocalFree(w);
#else
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
#endif
  return out;
}

void print(const std::string& utf8) {
#ifdef _WIN32
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  if (GetConsoleMode(h, &mode)) {
    std::wstring w = lha::widen(utf8);
    DWORD written;
    WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &written, nullptr);
    return;
  }
#endif
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lha::sfx;
  Options o = parse_options(arguments(argc, argv));
  if (!o.error.empty() || o.help) {
    print((o.error.empty() ? "" : o.error + "\n") +
          "usage: this program [-d FOLDER] [-q]\n"
          "extracts the archive it carries into FOLDER (default: its own folder)\n");
    return o.help ? 0 : 0x10;
  }
  std::string self = self_path();
  std::string folder = o.folder.empty() ? folder_of(self) : o.folder;
  Outcome r = extract_all(self, folder, nullptr);
  if (!o.quiet) print(r.text + std::to_string(r.files) + " files extracted to " + folder + "\n");
  return r.code & 0xFF;
}
