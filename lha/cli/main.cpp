// unlha: the engine's commands from a shell. Each argument is one token as
// the shell passed it (run_arguments); the text goes to standard output, its
// problem lines (errors, refusals, the usage) to standard error, and the exit
// status is the result code's low byte. Everything is UTF-8: on Windows the
// arguments come from the UTF-16 command line and the text goes to the
// console as UTF-16. "p" writes the entries' bytes to stdout (binary mode on
// Windows, so no byte is changed) and all its text to stderr.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lha/commands/command.h"
#include "lha/common/result.h"
#include "lha/format/text.h"
#include "lha/sys/interrupt.h"
#include "sorvane_version.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif
#include "lha/sys/utf16_win32.h"

namespace {

#ifdef _WIN32
std::vector<std::string> arguments(int, char**) {
  std::vector<std::string> out;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; i < argc; ++i) out.push_back(lha::narrow(argv[i]));
  LocalFree(argv);
  return out;
}

void write_text(FILE* stream, const std::string& utf8) {
  HANDLE h = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode;
  if (GetConsoleMode(h, &mode)) {
    std::wstring w = lha::widen(utf8);
    DWORD written;
    WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &written, nullptr);
  } else {
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
  }
}

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }
#else
std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void write_text(FILE* stream, const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}

bool stderr_is_terminal() { return isatty(2) != 0; }
#endif

// The data of "p": through stdio's buffer, a chunk at a time.
class StdoutData final : public lha::OutStream {
 public:
  void write(const uint8_t* buf, size_t n) override {
#ifdef _WIN32
    if (!binary_) {  // only now: the other commands' text keeps its CR LF
      std::fflush(stdout);
      _setmode(_fileno(stdout), _O_BINARY);
      binary_ = true;
    }
#endif
    if (std::fwrite(buf, 1, n, stdout) != n)
      throw lha::Error(lha::kErrWrite, "cannot write to standard output");
  }

#ifdef _WIN32
 private:
  bool binary_ = false;
#endif
};

// One status line on stderr, redrawn at most ten times a second and only
// once the work has taken half a second.
class TerminalProgress : public lha::Progress {
 public:
  ~TerminalProgress() override {
    if (!shown_) return;
    std::string blank(1, '\r');
    blank.append(width_, ' ');
    blank += '\r';
    write_text(stderr, blank);
  }
  bool update(const std::string& name, uint64_t done, uint64_t total) override {
    auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::milliseconds(500) ||
        now - last_ < std::chrono::milliseconds(100))
      return true;
    last_ = now;
    std::string shown = lha::printable(name);
    if (shown.size() > 60) shown = "..." + shown.substr(shown.size() - 57);
    std::string line(1, '\r');
    if (total == 0 && done > 0) {  // a stream read ahead: its size is not known
      line += std::to_string(done >> 20) + " MiB ";
    } else {
      line += std::to_string(total ? static_cast<unsigned>(done * 100 / total) : 100u);
      line += "% ";
    }
    line += shown;
    size_t len = line.size() - 1;
    if (len < width_) line += std::string(width_ - len, ' ');
    width_ = std::max(width_, len);
    write_text(stderr, line);
    shown_ = true;
    return true;
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), last_{};
  size_t width_ = 0;
  bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = arguments(argc, argv);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    write_text(stdout, lha::usage_text());
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    write_text(stdout, "unlha (Sorvane) " SORVANE_VERSION "\n");
    return 0;
  }
  lha::exit_cleanly_on_interrupt();  // Ctrl-C leaves no temporary archive
  lha::CommandContext ctx;
  ctx.io_charset = lha::Charset::kUtf8;
  if (stderr_is_terminal()) ctx.make_progress = [] { return std::make_unique<TerminalProgress>(); };
  StdoutData data;
  ctx.data_out = &data;
  // A long listing goes out as it is made, not held whole.
  ctx.text_out = [](std::string_view text, bool problem) {
    write_text(problem ? stderr : stdout, std::string(text));
  };
  lha::CommandOutput out = lha::run_arguments(args, ctx);
  if (out.text_is_messages) {
    // The last buffered bytes: a full disk shows here.
    if (std::fflush(stdout) != 0 && (out.code & 0x8000) == 0) {
      out.text += "cannot write to standard output\n";
      out.code = lha::kErrWrite;
    }
    write_text(stderr, out.text);
    return out.code & 0xFF;
  }
  // In the order the lines were made, each to its own stream.
  size_t at = 0;
  for (const auto& [from, to] : out.problems) {
    if (from > at) write_text(stdout, out.text.substr(at, from - at));
    write_text(stderr, out.text.substr(from, to - from));
    at = to;
  }
  if (at < out.text.size()) write_text(stdout, out.text.substr(at));
  return out.code & 0xFF;
}
