// The console self-extractor: "NAME [-d FOLDER] [-q]" extracts the archive
// appended to this program into FOLDER, or into the current folder (as a
// shell user expects of a program that makes files, and as the DOS
// self-extractors did), printing a line per entry unless -q. Built for Linux
// natively and as a Windows console program; the exit status is the result
// code's low byte.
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

// The arguments, the program's name as it was called first.
std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> out;
#ifdef _WIN32
  (void)argc, (void)argv;
  int n = 0;
  wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 0; i < n; ++i) out.push_back(lha::narrow(w[i]));
  LocalFree(w);
#else
  for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
#endif
  if (out.empty()) out.emplace_back("sfx");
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
  std::vector<std::string> args = arguments(argc, argv);
  const std::string called = args.front();
  args.erase(args.begin());
  Options o = parse_options(args);
  if (!o.error.empty() || o.help) {
    print((o.error.empty() ? "" : o.error + "\n") + "usage: " + called +
          " [-d FOLDER] [-q]\n"
          "extracts the archive it carries into FOLDER (default: the current folder)\n");
    return o.help ? 0 : 0x10;
  }
  Outcome r = extract_all(self_path(), o.folder, nullptr);
  if (!o.quiet)
    print(r.text + std::to_string(r.files) + " files extracted to " +
          (o.folder.empty() ? current_folder() : o.folder) + "\n");
  return r.code & 0xFF;
}
