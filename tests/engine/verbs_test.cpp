// "u", "f", "m", "c": what each puts in the archive and leaves on the disk,
// from one starting point; the stored time's resolution; and m keeping every
// file it cannot vouch for (one that failed, one that changed while it was
// read) and removing folders only when they are empty.
#include <gtest/gtest.h>

#include <set>

#include "lha/common/result.h"
#include "lha/sys/write_platform.h"
#include "write_fixture.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using lha_test::TempDir;
using lha_test::u8;
using write_test::q;
namespace sfs = std::filesystem;

constexpr int64_t kT = 1262304000;  // when the archive's entries were stored

void put(const sfs::path& p, const std::string& data, int64_t mtime) {
  lha_test::write_file(p, data);
  ASSERT_TRUE(lha::fs::set_mtime(u8(p), mtime));
}

// name=content of each entry, in archive order (extracted with x).
std::vector<std::string> contents(const sfs::path& arc, const sfs::path& scratch) {
  sfs::remove_all(scratch);
  auto x = lha_test::run("x -c " + q(arc) + " " + q(scratch) + "/");
  EXPECT_EQ(x.code, 0) << x.text;
  std::vector<std::string> out;
  for (const lha::Entry& e : write_test::read(arc).entries) {
    std::string item = e.path;
    if (e.is_dir) {
      item += '/';
    } else {
      item += '=';
      item += lha_test::read_file(scratch / lha_test::from_u8(e.path));
    }
    out.push_back(std::move(item));
  }
  return out;
}

std::set<std::string> files_in(const sfs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : sfs::recursive_directory_iterator(dir)) {
    std::string rel = lha_test::u8(e.path().lexically_relative(dir));
    for (char& c : rel)
      if (c == '\\') c = '/';
    out.insert(rel + (e.is_directory() ? "/" : ""));
  }
  return out;
}

// arc.lzh holds a.txt, b.txt, c.txt stored at kT; in w/ a.txt is newer,
// b.txt older, c.txt as old, and n.txt is not in the archive.
struct Start {
  TempDir t;
  sfs::path arc = t.path() / "arc.lzh", w = t.path() / "w";
  Start() {
    sfs::create_directories(t.path() / "old");
    sfs::create_directories(w);
    for (const char* n : {"a.txt", "b.txt", "c.txt"})
      put(t.path() / "old" / n, std::string(1, n[0]) + " stored", kT);
    auto r = lha_test::run("a " + q(arc) + " " + q(t.path() / "old") + "/ a.txt b.txt c.txt");
    EXPECT_EQ(r.code, 0) << r.text;
    put(w / "a.txt", "a newer", kT + 60);
    put(w / "b.txt", "b older", kT - 60);
    put(w / "c.txt", "c same", kT);
    put(w / "n.txt", "n new", kT + 60);
  }
  std::string line(const std::string& verb, const std::string& names) const {
    return verb + " " + q(arc) + " " + q(w) + "/ " + names;
  }
};

const std::set<std::string> kAllFiles = {"a.txt", "b.txt", "c.txt", "n.txt"};

TEST(AddVerbs, WhatGoesInAndWhatStays) {
  struct Row {
    std::string verb, names;
    int code;
    std::vector<std::string> entries;  // empty: the archive is byte-identical
    std::set<std::string> left = kAllFiles;
  } rows[] = {
      {"a", "a.txt b.txt c.txt n.txt", lha::kOk, {"a.txt=a newer", "b.txt=b older", "c.txt=c same", "n.txt=n new"}},
      {"u", "a.txt b.txt c.txt n.txt", lha::kOk, {"a.txt=a newer", "b.txt=b stored", "c.txt=c stored", "n.txt=n new"}},
      {"u", "*.txt", lha::kOk, {"a.txt=a newer", "b.txt=b stored", "c.txt=c stored", "n.txt=n new"}},
      {"u", "b.txt c.txt", lha::kOk, {}},  // nothing to do
      {"u", "a.txt gone.txt", lha::kErrReadInput, {}},
      {"u -o4", "a.txt", lha::kErrUsage, {}},
      {"f", "a.txt b.txt c.txt n.txt", lha::kOk, {"a.txt=a newer", "b.txt=b stored", "c.txt=c stored"}},
      {"f", "*.txt", lha::kOk, {"a.txt=a newer", "b.txt=b stored", "c.txt=c stored"}},
      {"f", "b.txt", lha::kOk, {}},  // nothing to do
      {"f", "n.txt", lha::kOk, {}},  // adds nothing
      {"f", "gone.txt", lha::kErrReadInput, {}},
      {"f -h3", "a.txt", lha::kErrUsage, {}},
      {"m", "a.txt n.txt", lha::kOk, {"a.txt=a newer", "b.txt=b stored", "c.txt=c stored", "n.txt=n new"},
       {"b.txt", "c.txt"}},
      {"m", "*.txt", lha::kOk, {"a.txt=a newer", "b.txt=b older", "c.txt=c same", "n.txt=n new"}, {}},
      {"m", "n.txt gone.txt", lha::kErrReadInput, {}},
      {"m -e9", "a.txt", lha::kErrUsage, {}},
      {"c", "b.txt n.txt", lha::kOk, {"b.txt=b older", "n.txt=n new"}},
      {"c", "n.txt gone.txt", lha::kErrReadInput, {}},
      {"c -o9", "n.txt", lha::kErrUsage, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.verb + " " + row.names);
    Start s;
    const std::string before = lha_test::read_file(s.arc);
    const auto listing = write_test::names_in(s.t.path());
    auto r = lha_test::run(s.line(row.verb, row.names));
    EXPECT_EQ(r.code, row.code) << r.text;
    EXPECT_EQ(write_test::names_in(s.t.path()), listing);  // no temporary file left
    if (row.entries.empty()) {
      EXPECT_EQ(lha_test::read_file(s.arc), before);
    } else {
      EXPECT_EQ(contents(s.arc, s.t.path() / "x"), row.entries);
      sfs::remove_all(s.t.path() / "x");
    }
    EXPECT_EQ(files_in(s.w), row.left);
  }
}

TEST(AddVerbs, SwitchesOfAApply) {
  struct Row {
    std::string line;
    int level;
    const char* method;  // of n.txt's entry
  } rows[] = {
      {"u -h0 -o6", 0, "-lh6-"}, {"m -h1 -o7", 1, "-lh7-"}, {"c -h2 -z", 2, "-lh0-"}, {"u -e0", 2, "-lh5-"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    Start s;
    put(s.w / "n.txt", write_test::wordy_text(20000, 4), kT + 60);
    ASSERT_EQ(lha_test::run(s.line(row.line, "n.txt")).code, 0);
    lha::Entry e = write_test::read(s.arc).entries.back();
    EXPECT_EQ(e.path, "n.txt");
    EXPECT_EQ(e.level, row.level);
    EXPECT_STREQ(e.method_id, row.method);
  }
  // f's switches, on an entry it replaces.
  Start s;
  ASSERT_EQ(lha_test::run(s.line("f -h1 -z", "a.txt")).code, 0);
  lha::Entry e = write_test::read(s.arc).entries.front();
  EXPECT_EQ(e.level, 1);
  EXPECT_STREQ(e.method_id, "-lh0-");
}

// -m2: no line per entry from any verb (nor u's "nothing to do"), while what
// was left out is still said.
TEST(AddVerbs, NoMessagesSwitchLeavesOnlyProblems) {
  struct Row {
    std::string verb, names, text;
  } rows[] = {
      {"a", "a.txt n.txt", ""},
      {"u", "a.txt b.txt n.txt", ""},
      {"u", "b.txt", ""},
      {"f", "a.txt", ""},
      {"f", "n.txt", "not in the archive: n.txt\n"},
      {"m", "a.txt", ""},
      {"c", "n.txt", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.verb + " " + row.names);
    Start s;
    auto loud = lha_test::run(s.line(row.verb, row.names));
    EXPECT_EQ(loud.code, lha::kOk);
    EXPECT_NE(loud.text, "");
    Start quiet_start;
    auto quiet = lha_test::run(quiet_start.line(row.verb + " -m2", row.names));
    EXPECT_EQ(quiet.code, lha::kOk);
    EXPECT_EQ(quiet.text, row.text);
    EXPECT_EQ(lha_test::read_file(quiet_start.arc).size(), lha_test::read_file(s.arc).size());
  }
}

// "f ARCHIVE" alone: every stored file from the file of its name, here in
// the current folder; a missing one is left as it is.
TEST(AddVerbs, FreshenWithNoNamesTakesEveryStoredFile) {
  Start s;
  sfs::remove(s.w / "c.txt");
  const sfs::path cwd = sfs::current_path();
  sfs::current_path(s.w);
  auto r = lha_test::run("f " + q(s.arc));
  sfs::current_path(cwd);
  EXPECT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(contents(s.arc, s.t.path() / "x"),
            (std::vector<std::string>{"a.txt=a newer", "b.txt=b stored", "c.txt=c stored"}));
  EXPECT_EQ(lha_test::run("f " + q(s.t.path() / "none.lzh")).code, lha::kErrOpenArchive);
}

// A DOS stamp (level 0) keeps local time in two-second steps: a file one
// second newer than its stamp says is not newer, or every u would store it.
TEST(AddVerbs, NewerByTheStoredTimesResolution) {
  for (int level : {0, 2}) {
    SCOPED_TRACE(level);
    TempDir t;
    sfs::path arc = t.path() / "arc.lzh", f = t.path() / "f.txt";
    put(f, "first", kT);
    ASSERT_EQ(lha_test::run("a -h" + std::to_string(level) + " " + q(arc) + " " + q(f)).code, 0);
    std::string stored = lha_test::read_file(arc);
    put(f, "second", kT + 1);
    ASSERT_EQ(lha_test::run("u " + q(arc) + " " + q(f)).code, 0);
    EXPECT_EQ(lha_test::read_file(arc) == stored, level == 0);
    put(f, "third", kT + 2);
    ASSERT_EQ(lha_test::run("f " + q(arc) + " " + q(f)).code, 0);
    EXPECT_EQ(write_test::read(arc).entries.at(0).original_size, 5u);
  }
}

TEST(AddVerbs, CreateReplacesAnArchiveButNothingElse) {
  Start s;
  std::string whole = lha_test::read_file(s.arc);
  sfs::path cut = s.t.path() / "cut.lzh", text = s.t.path() / "notes.txt";
  lha_test::write_file(cut, whole.substr(0, whole.size() - 3));
  lha_test::write_file(text, "not an archive");
  auto r = lha_test::run("c " + q(s.arc) + " " + q(s.w) + "/ n.txt");
  EXPECT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(contents(s.arc, s.t.path() / "x"), std::vector<std::string>{"n.txt=n new"});
  // A damaged archive is kept for a tool that may read more of it: c says
  // how to get out what can be read.
  r = lha_test::run("c " + q(cut) + " " + q(s.w) + "/ n.txt");
  EXPECT_EQ(r.code, lha::kErrDamaged) << r.text;
  EXPECT_NE(r.text.find("with x"), std::string::npos) << r.text;
  EXPECT_EQ(lha_test::read_file(cut), whole.substr(0, whole.size() - 3));
  EXPECT_EQ(lha_test::run("c " + q(text) + " " + q(s.w) + "/ n.txt").code, lha::kErrNotArchive);
  EXPECT_EQ(lha_test::read_file(text), "not an archive");
  // A new archive: a DOS archive's OS id does not carry over.
  sfs::path dos = s.t.path() / "dos.lzh";
  lha_test::write_file(dos, lha_test::build_lzh({{.name = "OLD.TXT", .data = "o", .os = 'M'}}));
  ASSERT_EQ(lha_test::run("c " + q(dos) + " " + q(s.w) + "/ n.txt").code, 0);
  EXPECT_EQ(write_test::read(dos).entries.at(0).os_id, lha::kWindows ? 'M' : 'U');
}

// Appends to a file when the writer reaches its entry: the file changed
// while it was being added.
class ChangeWhileReading final : public lha::Progress {
 public:
  ChangeWhileReading(std::string name, sfs::path file) : name_(std::move(name)), file_(std::move(file)) {}
  bool update(const std::string& name, uint64_t, uint64_t) override {
    if (name == name_ && !done_) {
      done_ = true;
      lha_test::write_file(file_, lha_test::read_file(file_) + " and more");
    }
    return true;
  }

 private:
  std::string name_;
  sfs::path file_;
  bool done_ = false;
};

TEST(Move, KeepsAFileThatChangedWhileItWasAdded) {
  Start s;
  ChangeWhileReading change("b.txt", s.w / "b.txt");
  std::string text;
  EXPECT_EQ(write_test::run_with(s.line("m", "a.txt b.txt n.txt"), &change, &text), lha::kWarnSkipped);
  EXPECT_NE(text.find("b.txt"), std::string::npos) << text;
  EXPECT_EQ(files_in(s.w), (std::set<std::string>{"b.txt", "c.txt"}));
  EXPECT_EQ(lha_test::read_file(s.w / "b.txt"), "b older and more");
  EXPECT_EQ(write_test::read(s.arc).entries.size(), 4u);
}

// The archive inside the folder being moved is left out of it, so that
// folder stays, with the archive alone; the folders below it go.
TEST(Move, RemovesFoldersOnlyWhenEmpty) {
  TempDir t;
  write_test::make_tree(t.path() / "tree");
  sfs::path arc = t.path() / "tree" / "arc.lzh";
  auto r = lha_test::run("m " + q(arc) + " " + q(t.path()) + "/ tree");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(files_in(t.path() / "tree"), std::set<std::string>{"arc.lzh"});
  EXPECT_EQ(write_test::read(arc).entries.size(), 9u);  // tree/ and its 8 files and folders
  auto x = lha_test::run("x " + q(arc) + " " + q(t.path() / "out") + "/");
  EXPECT_EQ(x.code, 0) << x.text;
  EXPECT_EQ(lha_test::read_file(t.path() / "out" / "tree" / "sub" / "deeper" / "n.txt"), "nested\n");
}

// A file that cannot be opened fails the whole command, as in a: the
// archive stays as it was and no file is removed.
TEST(Move, KeepsEveryFileWhenOneCannotBeOpened) {
  Start s;
  const std::string before = lha_test::read_file(s.arc);
  const std::string line = s.line("m", "a.txt n.txt");
  int code;
#ifdef _WIN32
  HANDLE lock = CreateFileW((s.w / "n.txt").wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  code = lha_test::run(line).code;
  CloseHandle(lock);
#else
  sfs::permissions(s.w / "n.txt", sfs::perms::none);
  if (::geteuid() != 0) {
    code = lha_test::run(line).code;
  } else {  // root opens anything: run it as nobody
    sfs::permissions(s.t.path(), sfs::perms::all);
    sfs::permissions(s.w, sfs::perms::all);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
      ::_exit(lha_test::run(line).code & 0xFF);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    code = WEXITSTATUS(status) == (lha::kErrReadInput & 0xFF) ? lha::kErrReadInput : WEXITSTATUS(status);
  }
  sfs::permissions(s.w / "n.txt", sfs::perms::owner_read | sfs::perms::owner_write);
#endif
  EXPECT_EQ(code, lha::kErrReadInput);
  EXPECT_EQ(lha_test::read_file(s.arc), before);
  EXPECT_EQ(files_in(s.w), kAllFiles);
}

}  // namespace
