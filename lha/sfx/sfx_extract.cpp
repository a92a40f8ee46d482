// The shared part of the self-extracting programs; see sfx_extract.h.
#include "lha/sfx/sfx_extract.h"

#include <string_view>

#include "lha/commands/command.h"
#include "lha/commands/entry_decode.h"
#include "lha/commands/selection.h"
#include "lha/commands/stub_images.h"
#include "lha/common/result.h"
#include "lha/format/text.h"
#include "lha/sys/fs.h"
#include "lha/sys/name_case.h"
#include "lha/sys/write_platform.h"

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
    if (a == "--help") {
      o.help = true;
      continue;
    }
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

std::string current_folder() {
#ifdef _WIN32
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring w(n, L'\0');
  n = GetCurrentDirectoryW(n, w.data());
  w.resize(n);
  return lha::narrow(w);
#else
  std::string s(4096, '\0');
  if (!::getcwd(s.data(), s.size())) return ".";
  s.resize(s.find('\0'));
  return s;
#endif
}

namespace {

// As the file system compares names (case aside).
bool same_name(std::string_view a, std::string_view b) { return fold_name_case(a) == fold_name_case(b); }

std::string file_name_of(const std::string& path) {
  size_t cut = path.find_last_of(kWindows ? "\\/" : "/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Leaves out of sel the entries x would write over the running program:
// those whose place under base is `self` itself (their file name first, so
// most entries cost no look at the disk), each with a line. True if any.
bool leave_out_self(const std::vector<Entry>& entries, const std::string& base,
                    const std::string& self, Selection& sel, std::string& text) {
  const std::string own = file_name_of(self);
  bool any = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (!sel.chosen[i] || is_folder(e)) continue;
    std::optional<std::string> path = landing_path(e, false, base);
    if (!path || !same_name(file_name_of(*path), own) || !same_file(*path, self)) continue;
    sel.chosen[i] = false;
    --sel.count;
    any = true;
    text += "left out: " + printable(e.path) + " (it would replace this program, which is running)\n";
  }
  return any;
}

}  // namespace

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
  int skipped = kOk;
  try {
    OpenedArchive a = open_archive(c);
    Selection sel = select_for(a, c);
    if (leave_out_self(a.archive.entries, c.base, self, sel, io.text)) skipped = kWarnSkipped;
    out.code = extract_selected(c, io, a, sel);
  } catch (const Error& e) {
    out.code = e.code();
    io.text += std::string(e.what()) + "\n";
  } catch (const std::exception& e) {
    out.code = kErrInternal;
    io.text += std::string(e.what()) + "\n";
  }
  if (out.code == kOk) out.code = skipped;
  for (size_t at = io.text.find("extracted: "); at != std::string::npos;
       at = io.text.find("extracted: ", at + 1))
    ++out.files;
  out.text = std::move(io.text);
  return out;
}

}  // namespace sfx
}  // namespace lha
