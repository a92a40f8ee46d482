// The real unlha as a shell user runs it: every argument one token as given,
// what a trailing '/' means for each verb, folder names with and without it,
// quotes in names, what goes to standard output and what to standard error,
// and the exit status. The program is started without a shell (argv as
// written here) in a fresh folder per case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "command_fixture.h"
#include "lha/common/result.h"
#include "sorvane_version.h"
#include "write_fixture.h"

extern char** environ;

namespace {

using lha_test::TempDir;
namespace sfs = std::filesystem;

struct Ran {
  int status = -1;
  std::string out, err;
};

// unlha with these arguments in `dir`, stdout and stderr kept apart.
Ran unlha(const std::vector<std::string>& args, const sfs::path& dir) {
  sfs::path out = dir / ".out", err = dir / ".err";
  std::vector<char*> argv{const_cast<char*>(SORVANE_UNLHA)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  Ran r;
  pid_t pid;
  int rc = posix_spawn(&pid, SORVANE_UNLHA, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return r;
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = lha_test::read_file(out);
  r.err = lha_test::read_file(err);
  sfs::remove(out);
  sfs::remove(err);
  return r;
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
// notes/ (n1.txt, sub/deep.txt), a.txt, a"b.txt, "two words.txt", -dash.txt.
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
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " [" + a + "]";
    SCOPED_TRACE("unlha" + shown);
    TempDir t;
    lay_out(t.path());
    Ran r = unlha(c.args, t.path());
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

}  // namespace
