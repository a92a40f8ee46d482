// The real unlha as a shell user runs it: every argument one token as given,
// what a trailing '/' means for each verb, folder names with and without it,
// quotes in names, what goes to standard output and what to standard error,
// and the exit status. The program is started without a shell (argv as
// written here) in a fresh folder per case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <set>
#include <thread>

#include "command_fixture.h"
#include "lha/common/result.h"
#include "sorvane_version.h"
#include "stream_feed.h"
#include "write_fixture.h"

extern char** environ;

namespace {

using lha_test::TempDir;
namespace sfs = std::filesystem;

// A pipe whose reader has gone fails the write instead of ending the test.
const bool kNoSigpipe = (std::signal(SIGPIPE, SIG_IGN), true);

struct Ran {
  int status = -1;
  std::string out, err;
};

// Where the program's standard input comes from: /dev/null, or the bytes
// of a file in the case's folder through a pipe, the file itself, a pipe on
// descriptor 3 (what a shell's <(...) hands over as /dev/fd/3), a FIFO named
// "fifo" in the folder; or a descriptor open for writing only.
enum class Input { kNull, kPipe, kFile, kFd3, kFifo, kWriteOnly };

// program with these arguments in `dir`, stdout and stderr kept apart.
Ran spawn(const char* program, const std::vector<std::string>& args, const sfs::path& dir,
          Input in = Input::kNull, const std::string& feed = "") {
  sfs::path out = dir / ".out", err = dir / ".err";
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::string bytes = feed.empty() ? "" : lha_test::read_file(dir / feed);
  int p[2] = {-1, -1};
  if (in == Input::kPipe || in == Input::kFd3) {
    if (pipe(p) != 0) return {};
    fcntl(p[1], F_SETFD, FD_CLOEXEC);
  }
  if (in == Input::kFifo) mkfifo((dir / "fifo").c_str(), 0600);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  switch (in) {
    case Input::kPipe: posix_spawn_file_actions_adddup2(&fa, p[0], 0); break;
    case Input::kFd3:
      posix_spawn_file_actions_adddup2(&fa, p[0], 3);
      posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
      break;
    case Input::kFile:
      posix_spawn_file_actions_addopen(&fa, 0, (dir / feed).c_str(), O_RDONLY, 0);
      break;
    case Input::kWriteOnly: posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_WRONLY, 0); break;
    default: posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0); break;
  }
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  Ran r;
  pid_t pid;
  int rc = posix_spawn(&pid, program, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (p[0] >= 0) close(p[0]);
  if (rc != 0) return r;
  // The writer: the program may stop reading early (a refusal), so a write
  // that fails ends it; a FIFO is opened without blocking, again and again
  // until the program opens it or has ended without doing so.
  std::atomic<bool> ended{false};
  std::thread writer;
  if (in == Input::kPipe || in == Input::kFd3 || in == Input::kFifo) {
    const int fd = in == Input::kFifo ? -1 : p[1];
    writer = std::thread([&, fd] { lha_test::feed_stream(fd, dir / "fifo", bytes, ended); });
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ended = true;
  if (writer.joinable()) writer.join();
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = lha_test::read_file(out);
  r.err = lha_test::read_file(err);
  sfs::remove(out);
  sfs::remove(err);
  return r;
}

Ran unlha(const std::vector<std::string>& args, const sfs::path& dir, Input in = Input::kNull,
          const std::string& feed = "") {
  return spawn(SORVANE_UNLHA, args, dir, in, feed);
}

std::set<std::string> entries_of(const sfs::path& archive) {
  std::set<std::string> names;
  for (const lha::Entry& e : write_test::read(archive).entries)
    names.insert(e.path + (e.is_dir ? "/" : ""));
  return names;
}

std::set<std::string> files_under(const sfs::path& dir) {
  std::set<std::string> names;
  if (!sfs::exists(dir)) return names;
  for (const auto& [name, item] : lha_test::scan_tree(dir))
    names.insert(name + (item.kind == 'd' ? "/" : ""));
  return names;
}

using Names = std::set<std::string>;
const Names kNotes = {"notes/", "notes/n1.txt", "notes/n2.txt", "notes/sub/", "notes/sub/deep.txt"};
const Names kAll = {"notes/",  "notes/n1.txt", "notes/n2.txt", "notes/sub/", "notes/sub/deep.txt",
                    "a.txt",   "notes.txt",    "other/",       "other/notes"};

// In every case's folder: arc.lzh holding kAll, and on disk the folder
// notes/ (n1.txt, sub/deep.txt), a.txt, a"b.txt, "two words.txt", -dash.txt,
// and empty.lzh, an empty file.
void lay_out(const sfs::path& dir) {
  lha_test::write_file(dir / "arc.lzh",
                       lha_test::build_lzh({{.name = "notes", .dir = true},
                                            {.name = "notes/n1.txt", .data = "one\n"},
                                            {.name = "notes/n2.txt", .data = "two\n"},
                                            {.name = "notes/sub", .dir = true},
                                            {.name = "notes/sub/deep.txt", .data = "deep\n"},
                                            {.name = "a.txt", .data = "a\n"},
                                            {.name = "notes.txt", .data = "not the folder\n"},
                                            {.name = "other", .dir = true},
                                            {.name = "other/notes", .data = "a file\n"}}));
  lha_test::write_file(
      dir / "bad.lzh",
      lha_test::build_lzh({{.name = "bad.txt", .data = "damaged", .bad_crc = true}}));
  sfs::create_directories(dir / "notes" / "sub");
  lha_test::write_file(dir / "notes" / "n1.txt", "one\n");
  lha_test::write_file(dir / "notes" / "sub" / "deep.txt", "deep\n");
  for (const char* f : {"a.txt", "a\"b.txt", "two words.txt", "-dash.txt"})
    lha_test::write_file(dir / f, f);
  lha_test::write_file(dir / "empty.lzh", "");
}

constexpr int kOk = 0;
constexpr int code(int c) { return c & 0xFF; }

struct Case {
  std::vector<std::string> args;
  int status;
  std::string out;  // standard output holds this ("" : it is empty)
  std::string err;  // standard error holds this ("" : it is empty)
  // Further checks, on the case's folder and what the run printed.
  std::function<void(const sfs::path&, const Ran&)> then = nullptr;
  Input in = Input::kNull;
  std::string feed = {};  // the file in the case's folder that `in` carries
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " [" + a + "]";
    SCOPED_TRACE("unlha" + shown);
    TempDir t;
    lay_out(t.path());
    Ran r = unlha(c.args, t.path(), c.in, c.feed);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.out.empty())
      EXPECT_EQ(r.out, "");
    else
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    if (c.err.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.then) c.then(t.path(), r);
  }
}

auto archive_holds(const char* archive, Names want) {
  return [=](const sfs::path& dir, const Ran&) { EXPECT_EQ(entries_of(dir / archive), want); };
}
auto tree_holds(const char* folder, Names want) {
  return [=](const sfs::path& dir, const Ran&) { EXPECT_EQ(files_under(dir / folder), want); };
}

TEST(Cli, TrailingSlashPerVerb) {
  run_cases({
      // a u f m c: notes/ is a folder to add, never the base folder.
      {{"a", "new.lzh", "notes/", "a.txt"}, kOk, "added", "",
       archive_holds("new.lzh",
                     {"notes/", "notes/n1.txt", "notes/sub/", "notes/sub/deep.txt", "a.txt"})},
      {{"c", "arc.lzh", "notes/"}, kOk, "added", "",
       archive_holds("arc.lzh", {"notes/", "notes/n1.txt", "notes/sub/", "notes/sub/deep.txt"})},
      // The base folder ends in '\', and the output says it was taken so.
      {{"a", "new.lzh", "notes\\", "n1.txt"}, kOk, "base folder: notes/", "",
       archive_holds("new.lzh", {"n1.txt"})},
      // l v t p d: notes/ selects the folder and what is in it.
      {{"l", "arc.lzh", "notes/"}, kOk, "n2.txt", "",
       [](const sfs::path&, const Ran& r) {
         EXPECT_EQ(r.out.find("a.txt"), std::string::npos) << r.out;
         EXPECT_NE(r.out.find("     5 files"), std::string::npos) << r.out;
       }},
      {{"p", "arc.lzh", "notes/"}, kOk, "one\ntwo\ndeep\n", ""},
      {{"t", "arc.lzh", "notes/"}, kOk, "3 tested, 0 with errors", ""},
      {{"d", "arc.lzh", "notes/"}, kOk, "deleted", "",
       archive_holds("arc.lzh", {"a.txt", "notes.txt", "other/", "other/notes"})},
      // x e: the folder to extract into, made if missing.
      {{"x", "arc.lzh", "out/", "notes/sub"}, kOk, "output folder: out/", "",
       tree_holds("out", {"notes/", "notes/sub/", "notes/sub/deep.txt"})},
      {{"e", "arc.lzh", "flat/", "notes"}, kOk, "extracted", "",
       tree_holds("flat", {"n1.txt", "n2.txt", "deep.txt", "notes"})},
      {{"x", "-m2", "arc.lzh", "out/", "a.txt"}, kOk, "", "", tree_holds("out", {"a.txt"})},
      // s: the token after the archive is its folder, with or without '/'.
      {{"s", "arc.lzh", "sfx"}, kOk, "made sfx/arc", "", tree_holds("sfx", {"arc"})},
  });
}

TEST(Cli, FolderNamesSelectTheirContents) {
  run_cases({
      {{"p", "arc.lzh", "notes"}, kOk, "one\ntwo\ndeep\na file\n", ""},
      {{"p", "--exact", "arc.lzh", "notes"}, kOk, "", ""},  // the folder entry alone: no bytes
      {{"d", "arc.lzh", "notes"}, kOk, "deleted  notes/sub/deep.txt", "",
       archive_holds("arc.lzh", {"a.txt", "notes.txt", "other/"})},
      {{"d", "--exact", "arc.lzh", "notes"}, kOk, "deleted  notes/", "",
       archive_holds("arc.lzh", {"notes/n1.txt", "notes/n2.txt", "notes/sub/", "notes/sub/deep.txt",
                                 "a.txt", "notes.txt", "other/", "other/notes"})},
      {{"x", "arc.lzh", "out/", "sub"}, kOk, "extracted: out/notes/sub/deep.txt", "",
       tree_holds("out", {"notes/", "notes/sub/", "notes/sub/deep.txt"})},
      // A folder name without '/' after the archive is still a name; the
      // hint says how to make it the output folder. Nothing is made.
      {{"x", "arc.lzh", "somedir"}, code(lha::kErrNoMatch), "",
       "(the folder to extract into ends in /: somedir/)", tree_holds("somedir", {})},
  });
}

TEST(Cli, EachArgumentIsOneToken) {
  run_cases({
      {{"a", "q.lzh", "a\"b.txt"}, kOk, "a\"b.txt", "", archive_holds("q.lzh", {"a\"b.txt"})},
      {{"a", "q.lzh", "two words.txt"}, kOk, "added", "",
       archive_holds("q.lzh", {"two words.txt"})},
      {{"a", "q.lzh", "\"a.txt\""}, code(lha::kErrReadInput), "", "cannot read \"a.txt\"",
       [](const sfs::path& dir, const Ran&) { EXPECT_FALSE(sfs::exists(dir / "q.lzh")); }},
      {{"a", "q.lzh", "--", "-dash.txt"}, kOk, "added", "", archive_holds("q.lzh", {"-dash.txt"})},
      {{"a", "q.lzh", "-dash.txt"}, code(lha::kErrUsage), "", "unknown switch -dash.txt"},
      // Switches stand anywhere after the command.
      {{"a", "-o7", "q.lzh", "a.txt", "-z"}, kOk, "-lh0-", ""},
  });
}

TEST(Cli, StreamsAndExitStatus) {
  const std::string version = std::string("unlha (Sorvane) ") + SORVANE_VERSION + "\n";
  run_cases({
      {{"--help"}, kOk, "usage: unlha <command>", ""},
      {{"-h"}, kOk, "--exact", ""},
      {{"--version"}, kOk, version, ""},
      {{}, code(lha::kErrUsage), "", "usage: unlha <command>"},
      {{"zz", "arc.lzh"}, code(lha::kErrUsage), "", "unknown command zz"},
      {{"l", "arc.lzh", "-q"}, code(lha::kErrUsage), "", "unknown switch -q"},
      {{"l", "none.lzh"}, code(lha::kErrOpenArchive), "", "cannot open the archive none.lzh"},
      {{"l", "arc.lzh", "none.txt"}, code(lha::kErrNoMatch), "Name", "no entry matches none.txt"},
      {{"t", "bad.lzh"}, code(lha::kErrData), "1 tested, 1 with errors", "CRC error: bad.txt"},
      {{"x", "bad.lzh", "out/"}, code(lha::kErrData), "output folder: out/", "bad.txt"},
      {{"p", "bad.lzh"}, code(lha::kErrData), "damaged", "CRC error: bad.txt"},
      {{"s", "arc.lzh", "sfx", "extra"}, code(lha::kErrUsage), "", "no names"},
      // The system's reason, as the other messages give it.
      {{"a", "nodir/q.lzh", "a.txt"}, code(lha::kErrWrite), "",
       "cannot create a temporary file next to nodir/q.lzh (No such file or directory)"},
  });
  // One usage text, the same for --help and after an error, offering only
  // the stubs this build carries.
  TempDir t;
  Ran help = unlha({"--help"}, t.path()), none = unlha({}, t.path());
  EXPECT_EQ(none.err, "no command given\n" + help.out);
  EXPECT_EQ(help.out.find("-jw2"), std::string::npos);
  for (const char* sw : {"-x0", "-jw0", "-jw1", "--exact"})
    EXPECT_NE(help.out.find(sw), std::string::npos) << sw;
}


// The first line of the error output, and that there is no other.
auto one_line(const char* what) {
  return [=](const sfs::path&, const Ran& r) {
    EXPECT_NE(r.err.find(what), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  };
}

TEST(Cli, ArchivesThatAreNotFiles) {
  const auto kTree = tree_holds("out", kAll);
  std::vector<Case> cases = {
      {{"l", "-"}, kOk, "     9 files", "", nullptr, Input::kPipe, "arc.lzh"},
      {{"l", "/dev/stdin"}, kOk, "notes.txt", "", nullptr, Input::kPipe, "arc.lzh"},
      {{"t", "-"}, kOk, "6 tested, 0 with errors", "", nullptr, Input::kPipe, "arc.lzh"},
      {{"x", "-", "out/"}, kOk, "extracted: out/notes/sub/deep.txt", "", kTree, Input::kPipe, "arc.lzh"},
      {{"x", "/dev/fd/3", "out/"}, kOk, "output folder: out/", "", kTree, Input::kFd3, "arc.lzh"},
      {{"e", "fifo", "out/", "notes/sub"}, kOk, "extracted", "", tree_holds("out", {"deep.txt"}),
       Input::kFifo, "arc.lzh"},
      {{"x", "fifo", "out/"}, kOk, "extracted", "", kTree, Input::kFifo, "arc.lzh"},
      {{"p", "-", "a.txt"}, kOk, "a\n", "", nullptr, Input::kPipe, "arc.lzh"},
      {{"v", "-"}, kOk, "notes/sub/deep.txt", "", nullptr, Input::kFile, "arc.lzh"},
      // Damage and a file that is no archive read the same through a pipe.
      {{"t", "-"}, code(lha::kErrData), "1 tested, 1 with errors", "CRC error: bad.txt", nullptr,
       Input::kPipe, "bad.lzh"},
      {{"l", "-"}, code(lha::kErrNotArchive), "", "not an LHA archive: -", nullptr, Input::kPipe, "a.txt"},
      // An empty stream is an empty archive, as an empty file is.
      {{"l", "-"}, kOk, "     0 files", "", nullptr, Input::kPipe, "empty.lzh"},
      // What cannot be read is an error, never an empty listing.
      {{"l", "-"}, code(lha::kErrOpenArchive), "", "cannot read the archive standard input", nullptr,
       Input::kWriteOnly},
      // The writing commands rewrite an archive in place: a stream has no place.
      {{"a", "-", "a.txt"}, code(lha::kErrOpenArchive), "", "standard input", nullptr, Input::kPipe,
       "arc.lzh"},
      {{"d", "fifo", "a.txt"}, code(lha::kErrOpenArchive), "", "fifo", nullptr, Input::kFifo, "arc.lzh"},
      // "./-" is a file named "-".
      {{"l", "./-"}, code(lha::kErrOpenArchive), "", "no such file"},
  };
  run_cases(cases);
}

TEST(Cli, ClassicCommandForms) {
  run_cases({
      // Reading: q quiet (and forcing), w=DIR the output folder, i no folders,
      // v after l the detailed listing, a leading '-' as lha allows.
      {{"xq", "arc.lzh"}, kOk, "", "",
       [](const sfs::path& dir, const Ran&) {
         EXPECT_EQ(lha_test::read_file(dir / "notes" / "n2.txt"), "two\n");
         EXPECT_EQ(lha_test::read_file(dir / "other" / "notes"), "a file\n");
       }},
      {{"xw=out", "arc.lzh", "a.txt"}, kOk, "output folder: out/", "", tree_holds("out", {"a.txt"})},
      {{"-xw=out/", "arc.lzh", "notes/sub"}, kOk, "extracted", "",
       tree_holds("out", {"notes/", "notes/sub/", "notes/sub/deep.txt"})},
      {{"xiw=flat", "arc.lzh", "notes/sub"}, kOk, "extracted", "", tree_holds("flat", {"deep.txt"})},
      {{"lv", "arc.lzh"}, kOk, "notes/sub/deep.txt", ""},
      {{"-l", "arc.lzh", "notes/"}, kOk, "     5 files", ""},
      {{"tq", "arc.lzh"}, kOk, "", ""},
      {{"-t", "bad.lzh"}, code(lha::kErrData), "1 tested", "CRC error"},
      {{"pq", "arc.lzh", "a.txt"}, kOk, "a\n", ""},
      // Writing: the header level, the method, store, d (with a) to move.
      {{"a1q", "new.lzh", "a.txt"}, kOk, "", "",
       [](const sfs::path& dir, const Ran&) {
         auto a = write_test::read(dir / "new.lzh");
         ASSERT_EQ(a.entries.size(), 1u);
         EXPECT_EQ(a.entries[0].level, 1);
       }},
      {{"a0o7", "new.lzh", "notes/"}, kOk, "added", "",
       [](const sfs::path& dir, const Ran&) {
         for (const lha::Entry& e : write_test::read(dir / "new.lzh").entries) EXPECT_EQ(e.level, 0);
       }},
      {{"az", "new.lzh", "a.txt"}, kOk, "-lh0-", ""},
      {{"ad", "new.lzh", "a.txt"}, kOk, "added", "",
       [](const sfs::path& dir, const Ran&) {
         EXPECT_FALSE(sfs::exists(dir / "a.txt"));
         EXPECT_EQ(entries_of(dir / "new.lzh"), Names{"a.txt"});
       }},
      // Our own forms stay as they are.
      {{"x", "-c", "arc.lzh", "out/", "a.txt"}, kOk, "output folder: out/", "", tree_holds("out", {"a.txt"})},
      // What has no meaning here: one line naming the letter, no usage.
      {{"xk", "arc.lzh"}, code(lha::kErrUsage), "", "the letter k in xk", one_line("the letter k in xk")},
      {{"lw=out", "arc.lzh"}, code(lha::kErrUsage), "", "the letter w in lw=out", one_line("the letter w in lw=out")},
      {{"xn", "arc.lzh"}, code(lha::kErrUsage), "", "the letter n in xn", one_line("the letter n in xn")},
      {{"a2o", "new.lzh", "a.txt"}, code(lha::kErrUsage), "", "the letter o in a2o", one_line("the letter o in a2o")},
      {{"x2", "arc.lzh"}, code(lha::kErrUsage), "", "the letter 2 in x2", one_line("the letter 2 in x2")},
      {{"--verbose", "arc.lzh"}, code(lha::kErrUsage), "", "unknown command --verbose", one_line("unknown command --verbose")},
      {{"k", "arc.lzh"}, code(lha::kErrUsage), "", "unknown command k", one_line("unknown command k")},
  });
}

TEST(Cli, BaseFolderAlone) {
  run_cases({
      // "notes\" with no names: what is in notes, stored relative to it.
      {{"a", "new.lzh", "notes\\"}, kOk, "base folder: notes/", "",
       archive_holds("new.lzh", {"n1.txt", "sub/", "sub/deep.txt"})},
  });
}

// The self-extractor made by s, run as a user runs it.
TEST(Cli, SelfExtractorRunsWhereItIsCalled) {
  TempDir t;
  sfs::path dir = t.path();
  sfs::create_directories(dir / "jp" / "sub");
  lha_test::write_file(dir / "jp" / "a.txt", "a\n");
  lha_test::write_file(dir / "jp" / "sub" / "b.txt", "b\n");
  ASSERT_EQ(unlha({"a", "-m2", "jp.lzh", "jp"}, dir).status, 0);
  // Named so that no top-level entry of its archive stands in its way.
  Ran s = unlha({"s", "jp.lzh", "sfx"}, dir);
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.out.find("made sfx/jp-sfx"), std::string::npos) << s.out;
  sfs::path program = dir / "sfx" / "jp-sfx";
  ASSERT_TRUE(sfs::exists(program));
  // From another folder: the files land there, not next to the program.
  sfs::create_directories(dir / "elsewhere");
  Ran run = spawn(program.c_str(), {}, dir / "elsewhere");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(files_under(dir / "elsewhere"), (Names{"jp/", "jp/a.txt", "jp/sub/", "jp/sub/b.txt"}));
  EXPECT_EQ(files_under(dir / "sfx"), Names{"jp-sfx"});
  // -d still chooses the folder.
  run = spawn(program.c_str(), {"-d", "../chosen", "-q"}, dir / "elsewhere");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(sfs::exists(dir / "chosen" / "jp" / "sub" / "b.txt"));
  // --help names the program as it was called.
  run = spawn("../sfx/jp-sfx", {"--help"}, dir / "elsewhere");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("usage: ../sfx/jp-sfx [-d FOLDER] [-q]\n", 0), 0u) << run.out;
}

TEST(Cli, SelfExtractorNeverReplacesItself) {
  // A program renamed like an entry of its archive, run in its own folder.
  TempDir t;
  sfs::path dir = t.path();
  sfs::create_directories(dir / "in");
  lha_test::write_file(dir / "in" / "setup", "the entry\n");
  lha_test::write_file(dir / "in" / "other.txt", "other\n");
  ASSERT_EQ(unlha({"a", "-m2", "setup.lzh", "in\\"}, dir).status, 0);
  Ran s = unlha({"s", "setup.lzh", "sfx"}, dir);
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.out.find("made sfx/setup-sfx"), std::string::npos) << s.out;
  sfs::rename(dir / "sfx" / "setup-sfx", dir / "sfx" / "setup");
  const std::string program = lha_test::read_file(dir / "sfx" / "setup");
  Ran run = spawn((dir / "sfx" / "setup").c_str(), {}, dir / "sfx");
  EXPECT_EQ(run.status, code(lha::kWarnSkipped)) << run.out << run.err;
  EXPECT_NE(run.out.find("left out: setup (it would replace this program, which is running)"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(lha_test::read_file(dir / "sfx" / "setup"), program);
  EXPECT_EQ(lha_test::read_file(dir / "sfx" / "other.txt"), "other\n");
}

// The manual page, the long manual and --help tell the same exit statuses
// and switches.
TEST(Cli, ManualPagesAgreeWithTheProgram) {
  const std::string man = lha_test::read_file(sfs::path(SORVANE_SOURCE_DIR) / "docs" / "unlha.1.in");
  const std::string md = lha_test::read_file(sfs::path(SORVANE_SOURCE_DIR) / "docs" / "unlha.md");
  for (int c = lha::kErrUsage; c <= lha::kErrInternal; ++c) {
    if (c == lha::kErrOutputCut) continue;  // the DLL's alone
    EXPECT_NE(man.find(".B " + std::to_string(c & 0xFF) + "\n"), std::string::npos) << (c & 0xFF);
  }
  TempDir t;
  const std::string help = unlha({"--help"}, t.path()).out;
  for (const char* sw : {"-x1", "-c", "-m2", "-n", "-h2", "-o7", "-z", "-e2", "-p", "-jw0", "--exact"}) {
    EXPECT_NE(help.find(sw), std::string::npos) << sw;
    std::string roff;
    for (char ch : std::string(sw)) roff += ch == '-' ? std::string("\\-") : std::string(1, ch);
    EXPECT_NE(man.find(roff), std::string::npos) << sw;
    EXPECT_NE(md.find(std::string("`") + sw), std::string::npos) << sw;
  }
  for (const char* form : {"q[N]", "w=DIR", "o5", "a2o7q"}) {
    EXPECT_NE(help.find(form), std::string::npos) << form;
    EXPECT_NE(man.find(form), std::string::npos) << form;
    EXPECT_NE(md.find(form), std::string::npos) << form;
  }
}

}  // namespace
