// The command interpreter: one command line in, a result code and the output
// text out. The DLL is a thin layer over run_command, unlha over
// run_arguments.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lha/common/progress.h"
#include "lha/common/stream.h"
#include "lha/format/header.h"
#include "lha/sys/write_platform.h"

namespace lha {

class ArchiveKeeper;  // kept_archive.h

struct CommandContext {
  // Charset of the command line and of the output text: CP932 for the DLL,
  // UTF-8 for the native CLI.
  Charset io_charset = Charset::kUtf8;
  // Called once per command unless -n was given; may return nullptr.
  std::function<std::unique_ptr<Progress>()> make_progress;
  // Where "p" writes the entries' bytes (unlha: standard output). Without
  // one, as in the DLL, whose output is text, "p" is refused.
  OutStream* data_out = nullptr;
  // "x", "e": write nothing, and give in CommandOutput::targets where each
  // selected entry would be written. Any other command is refused.
  bool targets_only = false;
  // A caller that runs many commands on one archive (the DLL: one per row
  // of the window) keeps it here between them; nullptr reads it every time.
  ArchiveKeeper* keeper = nullptr;
  // Where a command may hand its text (in io_charset, whole lines) while it
  // runs, so a long listing is never held whole (unlha: standard output, and
  // standard error for problem lines); CommandOutput::text then holds what
  // came after. Without one, as in the DLL, the whole text is in
  // CommandOutput::text. Never used by "p".
  std::function<void(std::string_view text, bool problem)> text_out;
};

// An archive as a listing found it, so that a caller keeping the text can
// tell whether it still holds: the path (UTF-8) and the file's stamp just
// before the archive was read.
struct ArchiveStamp {
  std::string path;
  FileStamp file;
  bool operator==(const ArchiveStamp&) const = default;
};

// The stamp path has now; nullopt when it is not a readable file.
std::optional<ArchiveStamp> stamp_archive(const std::string& path);

// Byte ranges [first, second) of a text.
using TextSpans = std::vector<std::pair<size_t, size_t>>;

struct CommandOutput {
  int code = 0;
  std::string text;  // in io_charset
  // "p": the data went to data_out and the text holds only messages.
  bool text_is_messages = false;
  std::optional<ArchiveStamp> listed;  // l, v: the archive the text lists
  std::vector<std::string> targets;    // targets_only: full paths, UTF-8
  // The lines of text that report a problem (an error, a refusal, a usage
  // text): unlha writes them to standard error, the rest to standard output.
  // Offsets into the UTF-8 text, so only kept when io_charset is UTF-8; the
  // DLL's text is one piece.
  TextSpans problems;
};

// The DLL's command language: one line, split into tokens (command.cpp).
CommandOutput run_command(std::string_view command_line, const CommandContext& ctx);

// unlha's: each argument is one token exactly as the shell passed it (a
// quote is a character like any other, pieces are never glued), "--" ends
// the switches, and a trailing '/' means what a Unix user means by it: the
// output folder of x, e and s, a folder to add for a u f m c, a folder to
// select for l v t p d (docs/unlha.md, "The command line").
CommandOutput run_arguments(const std::vector<std::string>& args, const CommandContext& ctx);

// What unlha prints for --help and after a usage error.
std::string usage_text();

// A tokenised command line (all strings UTF-8).
struct ParsedCommand {
  char command = 0;                   // l v x e t p a u f m c d s
  std::vector<std::string> switches;  // without the leading '-': "x1", "c", "m2", "d", ...
  std::string archive;
  std::string base;                   // base folder with its trailing separator, or empty
  std::vector<std::string> names;     // names, wildcards, files to add
  // The charset the line came in (run_command's io_charset): exact names are
  // compared with entry names as that charset renders them.
  Charset io_charset = Charset::kUtf8;
  // run_arguments, x and e without an output folder: the first name, which a
  // user may have meant as the folder; a hint follows it if it selects nothing.
  std::string maybe_folder;
  ArchiveKeeper* keeper = nullptr;  // run_command's, for open_archive(c)
  bool has(std::string_view sw) const;
  // The rest of the first switch that begins with prefix ("h2" -> "2").
  std::optional<std::string> value(std::string_view prefix) const;
};

// Throws lha::Error(kErrUsage).
ParsedCommand parse_command(std::string_view utf8_line);

// What every command writes to: UTF-8 text (converted once at the end) and
// the progress sink, if any.
struct CommandIo {
  std::string text;
  Progress* progress = nullptr;
  OutStream* data = nullptr;  // "p" only
  std::optional<ArchiveStamp> listed;  // set by l and v
  std::vector<std::string>* targets = nullptr;  // x, e: report here, write nothing
  TextSpans problems;                  // see CommandOutput

  // Appends lines that report a problem.
  void problem(std::string_view lines) {
    size_t from = text.size();
    text += lines;
    problem_since(from);
  }
  // Marks what was appended since text.size() was `from` as a problem.
  void problem_since(size_t from) {
    if (from >= text.size()) return;
    if (!problems.empty() && problems.back().second == from)
      problems.back().second = text.size();
    else
      problems.emplace_back(from, text.size());
  }
  std::function<void(std::string_view, bool)> text_out;  // CommandContext::text_out
  Charset text_charset = Charset::kUtf8;                 // what text_out takes
  // Hands the text so far to text_out, when there is one, problem lines
  // apart, and clears it; call it after whole lines only.
  void flush_text();
};

// The commands; each returns its result code and appends to io.text. They
// may also throw lha::Error, which run_command turns into its code and message.
int cmd_list(const ParsedCommand& c, CommandIo& io);     // l, v
int cmd_extract(const ParsedCommand& c, CommandIo& io);  // x, e
int cmd_targets(const ParsedCommand& c, CommandIo& io);  // x, e with io.targets
int cmd_test(const ParsedCommand& c, CommandIo& io);     // t
int cmd_print(const ParsedCommand& c, CommandIo& io);    // p
int cmd_add(const ParsedCommand& c, CommandIo& io);      // a u f m c
int cmd_delete(const ParsedCommand& c, CommandIo& io);   // d
int cmd_sfx(const ParsedCommand& c, CommandIo& io);      // s

}  // namespace lha
