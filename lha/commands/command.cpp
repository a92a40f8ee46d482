// The command interpreter. A command line is
//   <cmd> [switches] archive [base-folder\] [names...]
// in one string: tokens split at blanks, a double quote toggles quoting (no
// escape character, so "D:\OUT\" is the token D:\OUT\), and a token that held
// a quote is never a switch. The line is converted to UTF-8 before it is
// split, so a CP932 trail byte 0x5C can never be taken for a '\'.
// unlha's arguments are tokens already; they meet the same switches and
// commands, with their own reading of the operands (assign_arguments).
#include <cctype>
#include <cstddef>
#include <exception>
#include <new>

#include "lha/commands/command.h"
#include "lha/commands/classic_form.h"
#include "lha/commands/kept_archive.h"
#include "lha/commands/stub_images.h"
#include "lha/common/result.h"
#include "lha/format/text.h"
#include "lha/sys/fs.h"
#include "lha/sys/spool.h"

namespace lha {

namespace {

struct Token {
  std::string text;
  bool quoted = false;
  std::string_view raw;  // the token as it stands in the line
  size_t index = 0;      // its place among all tokens
};

std::vector<Token> tokenize(std::string_view line) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    Token t;
    bool in_quotes = false;
    size_t start = i;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') {
        in_quotes = !in_quotes;
        t.quoted = true;
      } else if (!in_quotes && (c == ' ' || c == '\t')) {
        break;
      } else {
        t.text += c;
      }
    }
    t.raw = line.substr(start, i - start);
    t.index = out.size();
    out.push_back(std::move(t));
  }
  return out;
}

// Every switch the commands know, as typed after the '-' (lower case). "x"
// and "m" alone mean "x1" and "m1"; "jw" takes any digits (for "s").
bool known_switch(const std::string& s) {
  static const char* const kKnown[] = {"x0", "x1", "c",  "m0", "m1", "m2", "n",  "h0", "h1",
                                       "h2", "o5", "o6", "o7", "z",  "e0", "e1", "e2", "p",
                                       "-exact"};
  for (const char* k : kKnown)
    if (s == k) return true;
  if (s.compare(0, 2, "jw") == 0) {
    for (size_t i = 2; i < s.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
  }
  return false;
}

std::string normalize_switch(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (s == "x") return "x1";
  if (s == "m") return "m1";
  return s;
}

bool ends_in_separator(const std::string& s) {
  return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

// A base folder in the platform's form: on POSIX a '\' the program wrote
// stands for '/'.
std::string native_folder(std::string s) {
  if (fs::separator() == '/')
    for (char& c : s)
      if (c == '\\') c = '/';
  return s;
}

// Unquoted tokens from..to-1 with the blanks that stood between them.
std::string join(const std::vector<Token>& t, size_t from, size_t to) {
  const char* b = t[from].raw.data();
  const char* e = t[to - 1].raw.data() + t[to - 1].raw.size();
  return std::string(b, static_cast<size_t>(e - b));
}

// Pieces can be glued when none was quoted and no switch stood between them.
bool gluable(const std::vector<Token>& t, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (t[i].quoted || (i > from && t[i].index != t[i - 1].index + 1)) return false;
  return true;
}

// Splits the operands (non-switch tokens) into archive, base and names. The
// program builds its lines without quotes, so a path with blanks comes in
// pieces; `exists` (null in parse_command) lets run_command glue the pieces
// back where the glued path names an existing archive or folder.
void assign_operands(ParsedCommand& c, const std::vector<Token>& ops,
                     bool (*exists)(const std::string&, bool want_dir)) {
  c.archive.clear();
  c.base.clear();
  c.names.clear();
  if (ops.empty()) return;
  size_t next = 1;
  c.archive = ops[0].text;
  if (exists && !ops[0].quoted && !exists(c.archive, false)) {
    for (size_t k = 2; k <= ops.size() && gluable(ops, 0, k); ++k) {
      std::string glued = join(ops, 0, k);
      if (exists(glued, false)) {
        c.archive = glued;
        next = k;
        break;
      }
    }
  }
  if (next < ops.size()) {
    if (ends_in_separator(ops[next].text)) {
      c.base = native_folder(ops[next].text);
      ++next;
    } else if (exists && !ops[next].quoted) {
      for (size_t k = next + 2; k <= ops.size() && gluable(ops, next, k); ++k) {
        if (!ends_in_separator(ops[k - 1].text)) continue;
        std::string glued = native_folder(join(ops, next, k));
        if (exists(glued, true)) {
          c.base = glued;
          next = k;
          break;
        }
      }
    }
  }
  for (; next < ops.size(); ++next) c.names.push_back(ops[next].text);
}

ParsedCommand parse_tokens(const std::vector<Token>& tokens, std::vector<Token>* operands_out) {
  if (tokens.empty()) throw Error(kErrUsage, "no command given");
  ParsedCommand c;
  const std::string& cmd = tokens[0].text;
  char letter =
      cmd.size() == 1 ? static_cast<char>(std::tolower(static_cast<unsigned char>(cmd[0]))) : 0;
  if (std::string_view("lvxetpaufmcds").find(letter) == std::string_view::npos || letter == 0)
    throw Error(kErrUsage, "unknown command " + printable(cmd));
  c.command = letter;
  std::vector<Token> ops;
  for (size_t i = 1; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (!t.quoted && t.text.size() > 1 && t.text[0] == '-') {
      std::string sw = normalize_switch(t.text.substr(1));
      if (!known_switch(sw)) throw Error(kErrUsage, "unknown switch " + printable(t.text));
      c.switches.push_back(sw);
    } else {
      ops.push_back(t);
    }
  }
  if (ops.empty()) throw Error(kErrUsage, "no archive named");
  assign_operands(c, ops, nullptr);
  if (operands_out) *operands_out = std::move(ops);
  return c;
}

bool path_exists(const std::string& p, bool want_dir) {
  FileInfo st = fs::stat(p, true);
  return st.exists && st.is_dir == want_dir;
}

// unlha's arguments as tokens: each one as given, none quoted; after "--"
// every one is an operand, never a switch.
std::vector<Token> argument_tokens(const std::vector<std::string>& args) {
  std::vector<Token> out;
  bool operands_only = false;
  for (const std::string& a : args) {
    if (!operands_only && !out.empty() && a == "--") {
      operands_only = true;
      continue;
    }
    Token t;
    t.text = a;
    t.quoted = operands_only && !out.empty();
    t.index = out.size();
    out.push_back(std::move(t));
  }
  return out;
}

bool one_of(char command, std::string_view letters) {
  return letters.find(command) != std::string_view::npos;
}

// The operands of unlha's arguments. x, e: the folder to extract into ends
// in '/' (or '\'). s: the token after the archive is its folder, however it
// ends. a u f m c: a name ending in '/' is a folder to add; the base folder
// the names are read from ends in '\', as in the DLL's lines. l v t p d have
// no use for a base folder: every token after the archive is a name.
void assign_arguments(ParsedCommand& c, const std::vector<Token>& ops) {
  c.archive = ops[0].text;
  c.base.clear();
  c.names.clear();
  size_t next = 1;
  if (next < ops.size()) {
    const std::string& t = ops[next].text;
    if (c.command == 's' || (one_of(c.command, "xe") && ends_in_separator(t)) ||
        (one_of(c.command, "aufmc") && !t.empty() && t.back() == '\\')) {
      c.base = native_folder(t);
      ++next;
    }
  }
  if (c.command == 's' && next < ops.size())
    throw Error(kErrUsage, "s takes the archive and one folder, no names");
  for (; next < ops.size(); ++next) c.names.push_back(ops[next].text);
  // "a b.lzh docs\" alone: everything in docs, stored relative to it.
  if (one_of(c.command, "aufmc") && !c.base.empty() && c.names.empty()) c.names.push_back(".");
  if (one_of(c.command, "xe") && c.base.empty() && !c.names.empty())
    c.maybe_folder = c.names.front();
}

// An archive that is not a regular file is read ahead whole (spool.h) by
// the commands that only read it; "-" is standard input for unlha. The
// others rewrite the archive in place, which a stream has none of.
std::unique_ptr<ArchiveSpool> spool_stream_archive(const ParsedCommand& c, bool dash_is_stdin,
                                                   Progress* progress) {
  if (!is_stream_archive(c.archive, dash_is_stdin)) return nullptr;
  const std::string shown = stream_name(c.archive);
  if (!one_of(c.command, "lvxetps"))
    throw Error(kErrOpenArchive, "cannot write the archive " + shown +
                                     ": it is not a file (l v t x e p read one from a pipe)");
  if (c.archive == "-" && c.command == 's')
    throw Error(kErrUsage, "s names its program after the archive: give the archive's file, not -");
  return std::make_unique<ArchiveSpool>(c.archive, progress);
}

// Checks, then runs one parsed command. `parse` makes the ParsedCommand and
// may throw a usage error; everything lands in one CommandOutput.
template <class Parse>
CommandOutput execute(const CommandContext& ctx, bool from_shell, Parse parse) {
  CommandOutput out;
  CommandIo io;
  std::unique_ptr<Progress> progress;
  try {
    ParsedCommand c = parse(io);
    c.io_charset = ctx.io_charset;
    c.keeper = ctx.keeper;
    if (c.keeper && one_of(c.command, "aufmc")) c.keeper->forget();  // the archive is about to change
    if (c.has("-exact")) {
      if (!one_of(c.command, "lvxetdp"))
        throw Error(kErrUsage, "--exact names entries; it does not go with this command");
      if (c.names.empty()) throw Error(kErrUsage, "--exact needs the names of the entries");
    }
    if (ctx.targets_only && c.command != 'x' && c.command != 'e')
      throw Error(kErrUsage, "only x and e write entries to disk");
    out.text_is_messages = c.command == 'p';
    // p's output is the data: no progress line in between.
    if (!c.has("n") && c.command != 'p' && !ctx.targets_only && ctx.make_progress)
      progress = ctx.make_progress();
    io.progress = progress.get();
    io.data = ctx.data_out;
    if (ctx.targets_only) io.targets = &out.targets;
    if (c.command != 'p') io.text_out = ctx.text_out;
    io.text_charset = ctx.io_charset;
    std::unique_ptr<ArchiveSpool> spool = spool_stream_archive(c, from_shell, io.progress);
    switch (c.command) {
      case 'l':
      case 'v': out.code = cmd_list(c, io); break;
      case 'x':
      case 'e': out.code = io.targets ? cmd_targets(c, io) : cmd_extract(c, io); break;
      case 't': out.code = cmd_test(c, io); break;
      case 'p': out.code = cmd_print(c, io); break;
      case 'a':
      case 'u':
      case 'f':
      case 'm':
      case 'c': out.code = cmd_add(c, io); break;
      case 'd': out.code = cmd_delete(c, io); break;
      case 's': out.code = cmd_sfx(c, io); break;
    }
  } catch (const OneLineUsage& e) {
    out.code = e.code();
    io.problem(printable(e.what()) + "\n");
  } catch (const Error& e) {
    out.code = e.code();
    std::string what = e.what();
    io.problem(printable(what.empty() ? result_text(e.code()) : what) + "\n");
    if (e.code() == kErrUsage) io.problem(usage_text());
  } catch (const std::bad_alloc&) {
    out.code = kErrInternal;
    io.problem("out of memory\n");
  } catch (const std::exception& e) {
    out.code = kErrInternal;
    io.problem(std::string("internal error: ") + printable(e.what()) + "\n");
  }
  progress.reset();
  out.listed = std::move(io.listed);
  if (ctx.io_charset == Charset::kUtf8) {
    out.text = std::move(io.text);
    out.problems = std::move(io.problems);
  } else {
    out.text = from_utf8(io.text, ctx.io_charset);
  }
  return out;
}

}  // namespace

std::optional<ArchiveStamp> stamp_archive(const std::string& path) {
  std::optional<FileStamp> s = file_stamp(path, true);
  if (!s) return std::nullopt;
  return ArchiveStamp{path, *s};
}

bool ParsedCommand::has(std::string_view sw) const {
  for (const auto& s : switches)
    if (s == sw) return true;
  return false;
}

std::optional<std::string> ParsedCommand::value(std::string_view prefix) const {
  for (const auto& s : switches)
    if (s.size() >= prefix.size() && std::string_view(s).substr(0, prefix.size()) == prefix)
      return s.substr(prefix.size());
  return std::nullopt;
}

ParsedCommand parse_command(std::string_view utf8_line) {
  return parse_tokens(tokenize(utf8_line), nullptr);
}

void CommandIo::flush_text() {
  if (!text_out || text.empty()) return;
  auto out = [&](size_t from, size_t to, bool problem) {
    if (from >= to) return;
    std::string_view piece(text.data() + from, to - from);
    text_out(text_charset == Charset::kUtf8 ? std::string(piece) : from_utf8(piece, text_charset),
             problem);
  };
  size_t at = 0;
  for (const auto& [from, to] : problems) {
    out(at, from, false);
    out(from, to, true);
    at = to;
  }
  out(at, text.size(), false);
  text.clear();
  problems.clear();
}

CommandOutput run_command(std::string_view command_line, const CommandContext& ctx) {
  return execute(ctx, false, [&](CommandIo&) {
    std::string line = ctx.io_charset == Charset::kUtf8 ? std::string(command_line)
                                                        : to_utf8(command_line, ctx.io_charset);
    std::vector<Token> operands;
    ParsedCommand c = parse_tokens(tokenize(line), &operands);
    if (!one_of(c.command, "aufmc")) assign_operands(c, operands, path_exists);
    return c;
  });
}

CommandOutput run_arguments(const std::vector<std::string>& args, const CommandContext& ctx) {
  return execute(ctx, true, [&](CommandIo& io) {
    // The classic form ("xq", "-x", "a2o7", "xw=out"): its letter and
    // switches in our own form.
    std::vector<std::string> own = args;
    ClassicForm classic;
    if (!own.empty() && is_classic_form(own[0])) {
      classic = read_classic_form(own[0]);
      own[0] = std::string(1, classic.command);
      for (size_t i = 0; i < classic.switches.size(); ++i)
        own.insert(own.begin() + 1 + static_cast<std::ptrdiff_t>(i), "-" + classic.switches[i]);
    }
    std::vector<Token> operands;
    ParsedCommand c = parse_tokens(argument_tokens(own), &operands);
    assign_arguments(c, operands);
    if (!classic.folder.empty()) {  // w=DIR: every argument after the archive is a name
      c.base = native_folder(classic.folder);
      if (!ends_in_separator(c.base)) c.base += fs::separator();
      c.names.clear();
      c.maybe_folder.clear();
      for (size_t i = 1; i < operands.size(); ++i) c.names.push_back(operands[i].text);
    }
    // Say where a token was taken for a folder rather than a name.
    if (!c.base.empty() && !c.has("m2") && c.command != 's')
      io.text += one_of(c.command, "xe")
                     ? "output folder: " + printable(c.base) + "\n"
                     : "base folder: " + printable(c.base) +
                           " (the names are read from it; a folder to add ends in /)\n";
    return c;
  });
}

std::string usage_text() {
  std::string u =
      "usage: unlha <command> [switches] archive [folder] [names...]\n"
      "       unlha --help | --version\n"
      "commands:\n"
      "  l  list                      v  list in detail\n"
      "  x  extract with folders      e  extract without folders\n"
      "  t  test                      p  print files to standard output\n"
      "  a  add                       u  update (newer and new files)\n"
      "  f  freshen (newer files already stored)\n"
      "  m  move (add, then remove the files)\n"
      "  c  create anew               d  delete\n"
      "  s  make a self-extracting program\n"
      "archive: - is standard input (l v t x e p); a pipe or FIFO is read too\n"
      "folder: x, e: the output folder, ending in / (out/; made if missing);\n"
      "  s: the folder the program is written to, with or without / (made if missing);\n"
      "  a, u, f, m, c: the folder the names are read from, ending in \\ (src\\)\n"
      "names: * and ? as on DOS; a folder's name selects the folder and all in it;\n"
      "  for a, u, f, m, c a name ending in / is a folder to add\n"
      "switches:\n"
      "  -x1 -x0       l: whole stored paths / file names (the default)\n"
      "  -c            x, e: overwrite, no time check\n"
      "  -m1 -m2       no questions; no messages\n"
      "  -n            no progress line\n"
      "  -h0 -h1 -h2   a u f m c: header level (default 2)\n"
      "  -o5 -o6 -o7   a u f m c: -lh5- (default), -lh6-, -lh7-; -z stores\n"
      "  -e0 -e1 -e2   a u f m c: fast, default, maximum compression\n"
      "  -p            a u f m c: keep the paths of the files given\n"
      "  -jw0 -jw1     s: the console stub\n";
  if (sfx_stub(StubKind::kWindowsGui).size != 0)
    u += "  -jw2          s: the Windows stub with its folder dialog\n";
  u +=
      "  --exact       every name is one whole stored path, literally\n"
      "  --            what follows is names, never switches\n"
      "classic forms: [-]{lvtxep}[q[N]][finv][w=DIR]; a u f m c also take\n"
      "  0 1 2 (header level), o5 o6 o7, z, and d (a: move): xq, xw=out, lv, a2o7q\n"
      "example: unlha x -c arc.lzh out/ '*.txt'\n";
  return u;
}

}  // namespace lha
