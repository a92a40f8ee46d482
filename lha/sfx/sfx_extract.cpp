// The shared part of the self-extracting programs; see sfx_extract.h.
#include "lha/sfx/sfx_extract.h"

#include "lha/commands/command.h"
#include "lha/commands/stub_images.h"
#include "lha/common/result.h"
#include "lha/sys/fs.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif
#include "lha/sys/utf16_win32.h"

namespace lha {

// The extraction code sits in the same library as the commands that write
// self-extracting files; a stub carries no stubs of its own.
StubImage sfx_stub(StubKind) { return {}; }

namespace sfx {

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (a.size() == 2 && (a[0] == '-' || a[0] == '/')) {
      char c = static_cast<char>(a[1] | 0x20);
      if (c == 'q') {
        o.quiet = true;
        continue;
      }
      if (c == 'd') {
        if (i + 1 >= args.size()) {
          o.error = "-d needs a folder";
          return o;
        }
        o.folder = args[++i];
        continue;
      }
      if (c == 'h' || a[1] == '?') {
        o.help = true;
        continue;
      }
    }
    o.error = "unknown option " + a;
    return o;
  }
  return o;
}

std::string self_path() {
#ifdef _WIN32
  std::wstring w(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, w.data(), static_cast<DWORD>(w.size()));
    if (n == 0) return {};
    if (n < w.size()) {
      w.resize(n);
      break;
    }
    w.resize(w.size() * 2);
  }
  return lha::narrow(w);
#else
  std::string s(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", s.data(), s.size());
  if (n <= 0) return {};
  s.resize(static_cast<size_t>(n));
  return s;
#endif
}

std::string folder_of(const std::string& path) {
  size_t cut = path.find_last_of(fs::separator() == '/' ? "/" : "\\/");
  if (cut == std::string::npos) return ".";
  if (cut == 0) return path.substr(0, 1);
  return path.substr(0, cut);
}

Outcome extract_all(const std::string& self, const std::string& folder, Progress* progress) {
  ParsedCommand c;
  c.command = 'x';
  c.switches = {"c"};  // the files of this archive replace older copies
  c.archive = self;
  c.base = folder;
  if (!c.base.empty() && c.base.back() != '/' && c.base.back() != '\\') c.base += fs::separator();
  CommandIo io;
  io.progress = progress;
  Outcome out;
  try {
    out.code = cmd_extract(c, io);
  } catch (const Error& e) {
    out.code = e.code();
    io.text += std::string(e.what()) + "\n";
  } catch (const std::exception& e) {
    out.code = kErrInternal;
    io.text += std::string(e.what()) + "\n";
  }
  for (size_t at = io.text.find("extracted: "); at != std::string::npos;
       at = io.text.find("extracted: ", at + 1))
    ++out.files;
  out.text = std::move(io.text);
  return out;
}

}  // namespace sfx
}  // namespace lha
