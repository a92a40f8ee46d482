// Extraction of hostile and awkward archives: link targets that a NUL would
// cut short, paths deep enough to make every lookup slow, stored modes that
// would leave files open to everyone, names that reorder the text around
// them, names that become one after cleaning; and whether the output says
// what was written where, the same whatever the number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "lha/common/result.h"
#include "lha/format/safepath.h"
#include "lha/sys/fs.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using lha_test::FixtureEntry;
using lha_test::TempDir;
namespace sfs = std::filesystem;
using namespace std::string_literals;

struct Fixture {
  TempDir t;
  std::string arc, out;
  explicit Fixture(const std::vector<FixtureEntry>& entries, const std::string& sub = "out") {
    arc = lha_test::u8(t.path() / "a.lzh");
    out = lha_test::u8(t.path() / lha_test::from_u8(sub)) + "/";
    lha_test::write_file(t.path() / "a.lzh", lha_test::build_lzh(entries));
  }
  lha::CommandOutput run(const std::string& cmd, const std::string& rest = "") {
    return lha_test::run(cmd + " \"" + arc + "\" \"" + out + "\" " + rest);
  }
  sfs::path at(const std::string& rel) { return lha_test::from_u8(out + rel); }
  std::string tree() {
    std::string s;
    for (const auto& [p, i] : lha_test::scan_tree(lha_test::from_u8(out)))
      s += std::string(s.empty() ? "" : " ") + i.kind + ":" + p;
    return s;
  }
};

FixtureEntry link(std::string name, std::string target) {
  FixtureEntry e{.name = std::move(name)};
  e.link = std::move(target);
  return e;
}

FixtureEntry folder(std::string name, uint32_t mode = 040755) {
  FixtureEntry e{.name = std::move(name)};
  e.dir = true;
  e.mode = mode;
  return e;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ExtractHostile, NoLinkFromATargetWithANulOrAControl) {
  // "n1|..\0": the whole target reads as a plain name, the one the system
  // would take ends at the NUL: "..".
  Fixture f({{.name = "d/ok.txt", .data = "ok"},
             link("n1", "..\0"s),
             link("d/n2", "../..\0"s),
             link("c", "a\x01"s),
             link("fine", "d/ok.txt")});
  lha::CommandOutput out = f.run("x");
  EXPECT_EQ(out.code, lha::kErrUnsafePath) << out.text;
  EXPECT_EQ(f.tree(), lha::kWindowsPathRules ? "d:d f:d/ok.txt" : "d:d f:d/ok.txt l:fine");
  for (const char* name : {"n1", "d/n2", "c"})
    EXPECT_TRUE(has(out.text, "refused (the link target holds a control character): "s + name))
        << out.text;
  EXPECT_EQ(out.text.find('\0'), std::string::npos);
}

#ifndef _WIN32
// Removes a tree too deep for paths, one folder handle at a time.
void remove_deep(int dir) {
  DIR* d = fdopendir(dir);
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    int sub = openat(dirfd(d), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (sub >= 0) {
      remove_deep(sub);
      unlinkat(dirfd(d), n.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(dirfd(d), n.c_str(), 0);
    }
  }
  closedir(d);
}

std::string read_deep(const std::string& base, const std::string& rel) {
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  size_t i = 0;
  for (size_t j; fd >= 0 && (j = rel.find('/', i)) != std::string::npos; i = j + 1) {
    int sub = openat(fd, rel.substr(i, j - i).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    close(fd);
    fd = sub;
  }
  if (fd < 0) return "(missing folder)";
  int file = openat(fd, rel.substr(i).c_str(), O_RDONLY);
  close(fd);
  if (file < 0) return "(missing file)";
  char buf[64];
  ssize_t n = read(file, buf, sizeof buf);
  close(file);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}
#endif

// Each new folder is made once below its parent: depth 2,000 takes
// milliseconds (walking from the top for every folder took minutes), and
// its whole path may be longer than the system's path limit. Past 4,096
// bytes a path is refused, saying so, at once.
TEST(ExtractHostile, DeepPathsAreMadeOneFolderAtATime) {
  // Under Wine every open costs its server a readlink per folder above it
  // (it normalises each path it is given): depth 2,000 would take minutes
  // there whatever the calls, so Windows walks a shallower tree.
  const int depth = lha::kWindowsPathRules ? 250 : 2000;
  std::string deep;
  for (int i = 0; i < depth - 1; ++i) deep += "a/";
  std::string too_deep;
  for (int i = 0; i < 2500; ++i) too_deep += "b/";
  // A long base puts the whole path past 4,096 bytes.
  Fixture f({{.name = deep + "f.txt", .data = "deep"},
             {.name = deep + "g.txt", .data = "sibling"},
             {.name = too_deep + "x", .data = "x"}},
            lha::kWindowsPathRules ? "out" : std::string(120, 'o'));
  lha::CommandOutput out = f.run("x");
  EXPECT_EQ(out.code, lha::kErrUnsafePath) << out.text.substr(0, 300);
  EXPECT_TRUE(has(out.text, "refused (the path is longer than 4096 bytes): b/b/")) << out.text.substr(0, 300);
#ifdef _WIN32
  EXPECT_EQ(lha_test::read_file(f.at(deep + "f.txt")), "deep");
  EXPECT_EQ(lha_test::read_file(f.at(deep + "g.txt")), "sibling");
#else
  EXPECT_GT(f.out.size() + deep.size(), 4096u);
  EXPECT_EQ(read_deep(f.out, deep + "f.txt"), "deep");
  EXPECT_EQ(read_deep(f.out, deep + "g.txt"), "sibling");
  remove_deep(open(f.out.c_str(), O_RDONLY | O_DIRECTORY));
#endif
}

#ifndef _WIN32
class Umask {
 public:
  explicit Umask(mode_t m) : old_(::umask(m)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// Stored permissions go through the user's umask, as for any file the user
// makes; a folder keeps its owner's rwx so that nothing stored locks the
// user out of it, this run or the next.
TEST(ExtractHostile, ModesGoThroughTheUmask) {
  struct Case {
    mode_t umask;
    const char* name;
    uint32_t stored;
    uint32_t want;
  } cases[] = {
      {022, "f777", 0100777, 0755}, {022, "f666", 0100666, 0644}, {022, "f600", 0100600, 0600},
      {022, "f000", 0100000, 0000}, {022, "f4755", 0104755, 0755},  // no set-user-id
      {022, "d777", 040777, 0755},  {022, "d000", 040000, 0700},    {022, "d555", 040555, 0755},
      {077, "f777", 0100777, 0700}, {077, "d750", 040750, 0700},    {002, "d775", 040775, 0775},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " under " + std::to_string(c.umask));
    Umask mask(c.umask);
    const bool dir = (c.stored & 0170000) == 040000;
    std::vector<FixtureEntry> entries;
    if (dir) {
      entries = {folder(c.name, c.stored), {.name = std::string(c.name) + "/in.txt", .data = "in"}};
    } else {
      FixtureEntry file{.name = c.name, .data = "x"};
      file.mode = c.stored;
      entries = {file};
    }
    Fixture f(entries);
    lha::CommandOutput out = f.run("x");
    ASSERT_EQ(out.code, lha::kOk) << out.text;
    EXPECT_EQ(lha::fs::stat(lha_test::u8(f.at(c.name))).unix_mode & 07777, c.want);
    if (dir) {
      EXPECT_EQ(lha_test::read_file(f.at(std::string(c.name) + "/in.txt")), "in");
      EXPECT_EQ(f.run("x -c").code, lha::kOk);  // and again into it
    }
  }
}
#endif

// Bidirectional controls reorder the text after them: "rlo<RLO>txt.exe" reads
// "rloexe.txt". The listing and the messages show them as '?', and the file
// is written with '_' in their place, as for other control characters.
TEST(ExtractHostile, BidiControlsAreShownAndCleaned) {
  const std::string rlo = "rlo\xE2\x80\xAEtxt.exe", isolate = "d\xE2\x81\xA7/f";
  Fixture f({{.name = rlo, .data = "a"}, {.name = isolate, .data = "b"}});
  lha::CommandOutput list = lha_test::run("l -x1 \"" + f.arc + "\"");
  EXPECT_TRUE(has(list.text, "\nrlo?txt.exe\n")) << list.text;
  EXPECT_TRUE(has(list.text, "\nd?/f\n")) << list.text;
  lha::CommandOutput out = f.run("x");
  EXPECT_EQ(out.code, lha::kOk) << out.text;
  EXPECT_EQ(f.tree(), "d:d_ f:d_/f f:rlo_txt.exe");
  EXPECT_TRUE(has(out.text, "extracted: " + f.out + "rlo_txt.exe (stored as rlo?txt.exe)\n"))
      << out.text;
  for (const std::string& text : {list.text, out.text}) {
    EXPECT_FALSE(has(text, "\xE2\x80\xAE"));
    EXPECT_FALSE(has(text, "\xE2\x81\xA7"));
  }
}

// Two entries that land on one name never replace each other: the later
// one gets a numbered name, and the line says which entry it is.
TEST(ExtractHostile, NamesThatCollideKeepBoth) {
  FixtureEntry dos_caps{.name = "README.TXT", .data = "dos", .os = 'M'};
  struct Case {
    const char* what;
    const char* cmd;
    std::vector<FixtureEntry> entries;
    bool windows_only;
    std::string tree;
    std::vector<std::string> said;  // after "extracted: <out>"
  } cases[] = {
      {"the same path twice", "x",
       {{.name = "x.txt", .data = "1"}, {.name = "x.txt", .data = "2"}},
       false,
       "f:x (2).txt f:x.txt",
       {"x.txt\n", "x (2).txt (stored as x.txt; an earlier entry has that name)\n"}},
      {"two control characters", "x",
       {{.name = "a\x01", .data = "1"}, {.name = "a\x02", .data = "2"}},
       false,
       "f:a_ f:a_ (2)",
       {"a_ (stored as a?)\n", "a_ (2) (stored as a?; an earlier entry has that name)\n"}},
      {"e of one name in two folders", "e",
       {{.name = "d1/f.txt", .data = "1"}, {.name = "d2/f.txt", .data = "2"}},
       false,
       "f:f (2).txt f:f.txt",
       {"f.txt\n", "f (2).txt (stored as d2/f.txt; an earlier entry has that name)\n"}},
      {"trailing dot and blank", "x",
       {{.name = "trail.", .data = "1"}, {.name = "trail ", .data = "2"}},
       true,
       "f:trail_ f:trail_ (2)",
       {"trail_ (stored as trail.)\n", "trail_ (2) (stored as trail ; an earlier entry has that name)\n"}},
      {"names that differ in case", "x",
       {{.name = "Name.txt", .data = "1", .os = 'W'}, {.name = "name.TXT", .data = "2", .os = 'W'}},
       true,
       "f:Name.txt f:name (2).TXT",
       {"Name.txt\n", "name (2).TXT (stored as name.TXT; an earlier entry has that name)\n"}},
  };
  for (Case& c : cases) {
    if (c.windows_only && !lha::kWindowsPathRules) continue;
    SCOPED_TRACE(c.what);
    Fixture f(c.entries);
    lha::CommandOutput out = f.run(c.cmd);
    EXPECT_EQ(f.tree(), c.tree) << out.text;
    for (const std::string& said : c.said) {
      EXPECT_TRUE(has(out.text, "extracted: " + f.out + said)) << said << " in\n" << out.text;
    }
  }
  // The file stays; what would go inside it is refused, naming it.
  Fixture f(std::vector<FixtureEntry>{{.name = "a", .data = "1"}, {.name = "a/b", .data = "2"}});
  lha::CommandOutput out = f.run("x");
  EXPECT_EQ(out.code, lha::kErrWrite);
  EXPECT_TRUE(has(out.text, "cannot write (an earlier entry is the file " + f.out + "a): a/b\n"))
      << out.text;
  // On Linux a DOS name in capitals is written in small letters, as a Unix
  // entry of that name would be.
  if (!lha::kWindowsPathRules) {
    Fixture g({dos_caps, {.name = "readme.txt", .data = "unix"}});
    out = g.run("x");
    EXPECT_EQ(g.tree(), "f:readme (2).txt f:readme.txt") << out.text;
    EXPECT_EQ(lha_test::read_file(g.at("readme (2).txt")), "unix");
  }
}

// Limits this process to one processor (so extraction writes every file on
// its own thread) for as long as it lives.
class OneCore {
 public:
  OneCore() {
#ifdef _WIN32
    DWORD_PTR system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &old_, &system);
    ok_ = SetProcessAffinityMask(GetCurrentProcess(), old_ & (~old_ + 1)) != 0;
#else
    ok_ = sched_getaffinity(0, sizeof old_, &old_) == 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &old_)) {
        CPU_SET(c, &one);
        break;
      }
    ok_ = ok_ && sched_setaffinity(0, sizeof one, &one) == 0;
#endif
  }
  ~OneCore() {
#ifdef _WIN32
    if (ok_) SetProcessAffinityMask(GetCurrentProcess(), old_);
#else
    if (ok_) sched_setaffinity(0, sizeof old_, &old_);
#endif
  }
  bool ok() const { return ok_ && lha::fs::usable_cores() == 1; }

 private:
#ifdef _WIN32
  DWORD_PTR old_ = 0;
#else
  cpu_set_t old_;
#endif
  bool ok_ = false;
};

lha::CommandOutput run_on_one_core(Fixture& f) {
  OneCore limit;
  if (!limit.ok()) ADD_FAILURE() << "cannot limit this process to one core";
  return f.run("x");
}

// Files are written by worker threads where the process may use several
// cores, on its own thread on one; the text, the result and the files are
// the same either way, with every line in archive order.
TEST(ExtractHostile, SameOutcomeOnOneCoreAndOnMany) {
  if (lha::fs::usable_cores() < 2) GTEST_SKIP() << "one core only";
  std::vector<FixtureEntry> entries;
  for (int i = 0; i < 150; ++i) {
    std::string name = "d";  // appended piece by piece: g++ 12 warns of "d" + to_string()
    name += std::to_string(i % 3);
    name += "/f";
    name += std::to_string(i % 100);
    name += ".txt";
    entries.push_back({.name = name,
                       .data = std::string(static_cast<size_t>(i * 37 % 3000), char('a' + i % 26))});
    if (i % 50 == 7) entries.back().bad_crc = true;
    if (i == 120) entries.push_back({.name = "../out.txt", .data = "x"});
    if (i == 100) entries.push_back(folder("d1"));
  }
  entries.push_back({.name = "d2/f5.txt", .data = "again"});
  Fixture f(entries);
  lha::CommandOutput many = f.run("x");
  const std::string tree = f.tree();
  sfs::remove_all(f.at(""));
  lha::CommandOutput one;
  {
    OneCore limit;
    if (!limit.ok()) GTEST_SKIP() << "cannot limit this process to one core";
    one = f.run("x");
  }
  EXPECT_EQ(many.code, lha::kErrData);
  EXPECT_EQ(one.code, many.code);
  EXPECT_EQ(one.text, many.text);
  EXPECT_EQ(f.tree(), tree);
  EXPECT_TRUE(has(many.text, "CRC error: d1/f7.txt\n")) << many.text;
  const std::string renamed = lha::kWindowsPathRules ? "d2\\f5 (2).txt" : "d2/f5 (2).txt";
  EXPECT_TRUE(has(many.text, "extracted: " + f.out + renamed + " (stored as d2/f5.txt; "))
      << many.text;
}

// A name goes to the first entry that writes a file under it: a copy that
// fails its CRC writes nothing and leaves the name to the next entry of
// that name, whether a file or a folder, on one core and on many.
TEST(ExtractHostile, ABrokenCopyTakesNoName) {
  FixtureEntry broken{.name = "file3.txt", .data = "broken"};
  broken.bad_crc = true;
  FixtureEntry broken_folder_name = broken;
  broken_folder_name.name = "d";
  Fixture f({broken, {.name = "file3.txt", .data = "good"}, broken_folder_name,
             {.name = "d/in.txt", .data = "inside"}});
  for (int cores : {0, 1}) {
    SCOPED_TRACE(cores ? "one core" : "all cores");
    sfs::remove_all(f.at(""));
    lha::CommandOutput out = cores ? run_on_one_core(f) : f.run("x");
    EXPECT_EQ(out.code, lha::kErrData);
    EXPECT_EQ(f.tree(), "d:d f:d/in.txt f:file3.txt") << out.text;
    EXPECT_EQ(lha_test::read_file(f.at("file3.txt")), "good");
    EXPECT_FALSE(has(out.text, "(2)")) << out.text;
  }
}

// A link entry whose name holds no target is skipped with its reason, and
// nothing takes its name.
TEST(ExtractHostile, ALinkWithoutATargetWritesNothing) {
  FixtureEntry bare{.name = "d/alink", .mode = 0120777};
  FixtureEntry bare_folder{.name = "blink", .dir = true, .mode = 0120777};
  Fixture f({bare, bare_folder, {.name = "after.txt", .data = "x"}});
  lha::CommandOutput out = f.run("x");
  EXPECT_EQ(out.code, lha::kWarnSkipped);
  EXPECT_TRUE(has(out.text, "skipped (a link without a target): d/alink\n")) << out.text;
  EXPECT_TRUE(has(out.text, "skipped (a link without a target): blink\n")) << out.text;
  EXPECT_EQ(f.tree(), "f:after.txt");
}

}  // namespace
