// Extraction and its safety rules: stored paths made safe, links that could
// lead out of the folder, damaged data that must leave nothing behind, the
// time check, and what x / e / t write (or do not).
#include <gtest/gtest.h>

#include <ctime>

#include <algorithm>

#include "command_fixture.h"
#include "lha/common/result.h"
#include "lha/format/safepath.h"
#include "lha/format/text.h"
#include "lha/sys/fs.h"

namespace {

using lha_test::FixtureEntry;
using lha_test::TempDir;
using lha_test::TreeItem;
using Tree = std::map<std::string, TreeItem>;
namespace sfs = std::filesystem;

TEST(SafePath, StoredPathsBecomeRelative) {
  struct Case {
    const char* stored;
    bool windows;
    std::optional<std::string> want;
  } cases[] = {
      {"a/b.txt", false, "a/b.txt"},
      {"/etc/passwd", false, "etc/passwd"},
      {"//server/share/x", false, "server/share/x"},
      {"C:\\x\\y", false, "x/y"},
      {"c:x", false, "x"},
      {"./a/./b", false, "a/b"},
      {"", false, ""},
      {"/", false, ""},
      {"../x", false, std::nullopt},
      {"a/../../x", false, std::nullopt},
      {"a/..", false, std::nullopt},
      {"a\\..\\b", false, std::nullopt},  // '\' separates too
      {"tmp/\x1b]2;t\x07\n", false, "tmp/_]2;t__"},
      {"\xC2\x9B"
       "x\x7F",
       false, "_x_"},  // C1 CSI and DEL
      {"CON", false, "CON"},
      {"a:b", false, "b"},  // a drive letter
      {"x/a:b", false, "x/a:b"},
      {"CON", true, "_CON"},
      {"dir/nul.txt", true, "dir/_nul.txt"},
      {"Com1.tar.gz", true, "_Com1.tar.gz"},
      {"lpt9", true, "_lpt9"},
      {"COM0", true, "_COM0"},
      {"lpt\xC2\xB9.txt", true, "_lpt\xC2\xB9.txt"},  // LPT with superscript one
      {"COM10", true, "COM10"},
      {"CONSOLE", true, "CONSOLE"},
      {"a<b>:c|d?e*f\"g", true, "a_b__c_d_e_f_g"},
      {"name. ", true, "name__"},
      {"dir./f", true, "dir_/f"},
      {"...", true, "___"},
      {"rlo\xE2\x80\xAEtxt.exe", false, "rlo_txt.exe"},  // a bidirectional override
      {"\xE2\x81\xA7" "d/\xE2\x80\x8E" "f", true, "_d/_f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    std::string why;
    EXPECT_EQ(lha::safe_relative_path(c.stored, c.windows, &why), c.want);
    if (!c.want) {
      EXPECT_NE(why, "");
    }
  }
}

// A written path is bounded, which bounds its depth too: 2,000 folders are
// written, 4,097 bytes are refused, saying why; "e" writes only the name.
TEST(SafePath, PathsPastTheLimitAreRefused) {
  const std::string deep = [] {
    std::string p;
    for (int i = 0; i < 2000; ++i) p += "a/";
    return p + "f";
  }();
  const std::string too_long = std::string(lha::kMaxWrittenPath - 1, 'x') + "/y";
  struct Case {
    std::string stored;
    bool flatten;
    std::optional<std::string> want;
  } cases[] = {
      {deep, false, deep},
      {std::string(lha::kMaxWrittenPath, 'x'), false, std::string(lha::kMaxWrittenPath, 'x')},
      {too_long, false, std::nullopt},
      {too_long, true, "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.size());
    lha::Entry e;
    e.path = c.stored;
    e.os_id = 'U';
    std::string why;
    EXPECT_EQ(lha::disk_path(e, c.flatten, &why, false), c.want);
    EXPECT_EQ(lha::disk_path(e, c.flatten, &why, true), c.want);
    if (!c.want) {
      EXPECT_EQ(why, "the path is longer than 4096 bytes");
    }
  }
}

TEST(SafePath, NumberedNamesAndKeys) {
  struct Case {
    const char* rel;
    unsigned n;
    const char* want;
  } cases[] = {
      {"read.me", 2, "read (2).me"},
      {"a.b/read.me", 3, "a.b/read (3).me"},
      {"d.x/f", 2, "d.x/f (2)"},  // the folder's dot is not an extension
      {".profile", 2, ".profile (2)"},
      {"trail_", 2, "trail_ (2)"},
      {"x.tar.gz", 2, "x.tar (2).gz"},
  };
  for (const Case& c : cases) EXPECT_EQ(lha::numbered_name(c.rel, c.n), c.want) << c.rel;
  EXPECT_EQ(lha::name_key("ReadMe.TXT", true), lha::name_key("readme.txt", true));
  EXPECT_NE(lha::name_key("ReadMe.TXT", false), lha::name_key("readme.txt", false));
}

TEST(SafePath, LinkTargets) {
  using namespace std::string_view_literals;
  struct Case {
    const char* link;
    std::string_view target;
    bool ok;
  } cases[] = {
      {"ln", "target", true},
      {"ln", "path/to/target", true},
      {"ln", ".", true},
      {"a/ln", "../x", true},
      {"a/b/ln", "../../c", true},
      {"ln", "", false},
      {"ln", "/absolute/path", false},
      {"ln", "../x", false},
      {"a/ln", "../../x", false},
      {"a/ln", "x/../..", false},  // climbing through a name that may be a link
      {"ln", "C:x", false},
      // The system takes a target up to its first NUL: "..\0" would be "..".
      {"n1", "..\0"sv, false},
      {"d/n2", "../..\0"sv, false},
      {"ln", "a\0b"sv, false},
      {"ln", "a\x01", false},
      {"ln", "line\n", false},
      {"ln", "\x7F", false},
      {"ln", "x\xC2\x9B", false},  // C1 CSI
  };
  for (const Case& c : cases)
    EXPECT_EQ(lha::symlink_target_safe(c.link, c.target), c.ok)
        << c.link << " -> " << lha::printable(c.target);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

TEST(Extract, RegressionArchives) {
  std::string corpus = lha_test::corpus_dir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not found (set SORVANE_CORPUS)";
  const std::string empty = lha_test::sha256_hex("");
  struct Case {
    const char* archive;
    int code;
    Tree tree;
    std::vector<std::string> named;  // in the output, lower case
  } cases[] = {
      {"dotdot.lzh", lha::kErrUnsafePath, {}, {"../evil1.txt", "foo/../../evil2.txt"}},
      {"abspath.lzh", lha::kOk, {{"tmp", {'d'}}, {"tmp/absolute_path.txt", {'f', 46, "*"}}}, {}},
      {"badterm.lzh", lha::kOk, {{"tmp", {'d'}}, {"tmp/_]2;malicious__", {'f', 0, empty}}}, {}},
      {"symlink2.lzh", lha::kErrUnsafePath, {}, {"etc"}},
      {"symlink3.lzh", lha::kErrUnsafePath, {}, {"etc"}},
      {"truncated.lzh", lha::kErrDamaged, {}, {"gpl-2"}},
#ifndef _WIN32
      // The link is made last; a file of its name is never replaced by it.
      {"symlink1.lzh", lha::kWarnSkipped, {{"foo.txt", {'f', 12, "*"}}}, {"foo.txt"}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    TempDir t;
    lha::CommandOutput out =
        lha_test::run("x \"" + corpus + "/regression/" + c.archive + "\" \"" + t.base() + "\"");
    EXPECT_EQ(out.code, c.code) << out.text;
    Tree got = lha_test::scan_tree(t.path());
    ASSERT_EQ(got.size(), c.tree.size()) << out.text;
    for (const auto& [path, item] : c.tree) {
      ASSERT_TRUE(got.count(path)) << path;
      EXPECT_EQ(got[path].kind, item.kind);
      EXPECT_EQ(got[path].size, item.size);
      if (item.digest != "*") {
        EXPECT_EQ(got[path].digest, item.digest);
      }
    }
    for (const auto& n : c.named) EXPECT_NE(lower(out.text).find(n), std::string::npos) << out.text;
    // Terminal controls in names never reach the text.
    EXPECT_EQ(out.text.find_first_of("\x1b\x07"), std::string::npos);
  }
}

// An archive in a temp folder, extracted into <temp>/out/.
struct Fixture {
  TempDir t;
  std::string arc, out;
  explicit Fixture(const std::vector<FixtureEntry>& entries) {
    arc = lha_test::u8(t.path() / "a.lzh");
    out = lha_test::u8(t.path() / "out") + "/";
    lha_test::write_file(t.path() / "a.lzh", lha_test::build_lzh(entries));
  }
  lha::CommandOutput run(const std::string& cmd, const std::string& rest = "") {
    return lha_test::run(cmd + " \"" + arc + "\" \"" + out + "\" " + rest);
  }
  Tree tree() { return lha_test::scan_tree(t.path() / "out"); }
  sfs::path at(const std::string& rel) { return t.path() / "out" / lha_test::from_u8(rel); }
};

std::string kinds(const Tree& t) {
  std::string s;
  for (const auto& [p, i] : t) s += std::string(s.empty() ? "" : " ") + i.kind + ":" + p;
  return s;
}

TEST(Extract, DamagedDataLeavesNoFileBehind) {
  FixtureEntry bad{.name = "bad.txt", .data = "new contents"};
  bad.bad_crc = true;
  Fixture f({{.name = "good.txt", .data = "good"}, bad, {.name = "after.txt", .data = "after"}});
  sfs::create_directories(f.at(""));
  lha_test::write_file(f.at("bad.txt"), "old");
  lha::CommandOutput out = f.run("x -c");
  EXPECT_EQ(out.code, lha::kErrData);
  EXPECT_NE(out.text.find("bad.txt"), std::string::npos) << out.text;
  // The old file is untouched, no temporary file is left, the rest is there.
  EXPECT_EQ(kinds(f.tree()), "f:after.txt f:bad.txt f:good.txt");
  EXPECT_EQ(lha_test::read_file(f.at("bad.txt")), "old");

  lha::CommandOutput test = lha_test::run("t \"" + f.arc + "\"");
  EXPECT_EQ(test.code, lha::kErrData);
  EXPECT_NE(test.text.find("bad.txt"), std::string::npos);
}

// Damaged PMarc data: that entry fails, named; the others still extract.
TEST(Extract, DamagedPmarcEntryFailsAlone) {
  const std::string corpus = lha_test::corpus_dir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not found (set SORVANE_CORPUS)";
  // mtcd.pma: MTCD.DOC (-pm1-) then CD.MTC; comment.pma: HELLO.TXT (-pm2-).
  const std::string mtcd = lha_test::read_file(lha_test::from_u8(corpus + "/pmarc124/mtcd.pma"));
  const std::string hello = lha_test::read_file(lha_test::from_u8(corpus + "/pmarc2/comment.pma"));
  const std::string pm2 = lha_test::read_file(lha_test::from_u8(corpus + "/pmarc2/pm2.pma"));
  auto data_at = [](const std::string& a) { return 2 + static_cast<uint8_t>(a[0]); };
  auto patched = [](std::string a, size_t at, std::string_view with) {
    std::copy(with.begin(), with.end(), a.begin() + static_cast<ptrdiff_t>(at));
    return a;
  };
  const size_t doc = data_at(mtcd), hi = data_at(hello);
  const std::string hello_entry = hello.substr(0, hi + 22);
  struct Case {
    const char* what;
    std::string bytes;
    const char* named;
    size_t files;  // what is left: the good entries
    int code = lha::kErrData;
  } cases[] = {
      {"-pm1- copy from before the start", patched(mtcd, doc, std::string(2, '\0')), "MTCD.DOC", 1},
      {"-pm1- bits flipped: CRC error", patched(mtcd, doc + 300, "\x55\xAA"), "MTCD.DOC", 1},
      {"-pm2- a code symbol with no meaning", patched(hello_entry, hi, "\xF8\x00") + pm2,
       "HELLO.TXT", 1},
      // The file itself is cut short: damaged.
      {"-pm2- truncated", hello_entry + pm2.substr(0, pm2.size() / 2), "GPL-2.", 1, lha::kErrDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    lha_test::write_file(t.path() / "a.pma", c.bytes);
    lha::CommandOutput out =
        lha_test::run("x \"" + lha_test::u8(t.path() / "a.pma") + "\" \"" + t.base() + "out/\"");
    EXPECT_EQ(out.code, c.code) << out.text;
    EXPECT_NE(out.text.find(c.named), std::string::npos) << out.text;
    EXPECT_EQ(lha_test::scan_tree(t.path() / "out").size(), c.files) << out.text;
  }
}

TEST(Extract, TimeCheckAndOverwrite) {
  Fixture f(std::vector<FixtureEntry>{{.name = "f.txt", .data = "archived"}});
  ASSERT_EQ(f.run("x").code, lha::kOk);
  std::string path = lha_test::u8(f.at("f.txt"));
  EXPECT_EQ(lha::fs::stat(path).mtime, 1262304000);  // restored

  lha_test::write_file(f.at("f.txt"), "mine");
  lha::fs::set_mtime(path, 1262304000 + 60);  // newer than the entry
  EXPECT_EQ(f.run("x").code, lha::kWarnSkipped);
  EXPECT_EQ(lha_test::read_file(f.at("f.txt")), "mine");

  lha::fs::set_mtime(path, 1262304000);  // as new: replaced, so a second run succeeds
  EXPECT_EQ(f.run("x").code, lha::kOk);
  EXPECT_EQ(lha_test::read_file(f.at("f.txt")), "archived");
  lha_test::write_file(f.at("f.txt"), "mine");
  lha::fs::set_mtime(path, 1262304000 - 60);  // older: replaced
  EXPECT_EQ(f.run("x").code, lha::kOk);
  EXPECT_EQ(lha_test::read_file(f.at("f.txt")), "archived");

  lha_test::write_file(f.at("f.txt"), "mine");
  EXPECT_EQ(f.run("x -c").code, lha::kOk);  // -c: no time check
  EXPECT_EQ(lha_test::read_file(f.at("f.txt")), "archived");
}

TEST(Extract, AnEntryWithoutADateKeepsTheTimeItIsWrittenAt) {
  Fixture f(std::vector<FixtureEntry>{{.name = "nodate.txt", .data = "x", .mtime = 0}});
  int64_t before = static_cast<int64_t>(std::time(nullptr)) - 5;
  ASSERT_EQ(f.run("x").code, lha::kOk);
  EXPECT_GE(lha::fs::stat(lha_test::u8(f.at("nodate.txt"))).mtime, before);  // not 1970
  lha_test::write_file(f.at("nodate.txt"), "mine");
  EXPECT_EQ(f.run("x").code, lha::kOk);  // no date to compare: replaced, as a same-age file
  EXPECT_EQ(lha_test::read_file(f.at("nodate.txt")), "x");
}

TEST(Extract, FoldersNamesAndFlattening) {
  FixtureEntry dir{.name = "d"};
  dir.dir = true;
  dir.mtime = 1000000000;
  Fixture f({dir,
             {.name = "d/sub/deep.txt", .data = "deep"},
             {.name = "d/top.c", .data = "top"},
             {.name = "CON.txt", .data = "con"}});

  lha::CommandOutput some = f.run("x", "*.c nothing");
  EXPECT_EQ(some.code, lha::kErrNoMatch);  // a name that matched nothing is named
  EXPECT_NE(some.text.find("nothing"), std::string::npos);
  EXPECT_EQ(kinds(f.tree()), "d:d f:d/top.c");  // the rest is still extracted

  ASSERT_EQ(f.run("x -c").code, lha::kOk);
  std::string con = lha::kWindowsPathRules ? "_CON.txt" : "CON.txt";
  EXPECT_EQ(kinds(f.tree()), "f:" + con + " d:d d:d/sub f:d/sub/deep.txt f:d/top.c");
  // A folder's time goes on after its contents were written.
  EXPECT_EQ(lha::fs::stat(lha_test::u8(f.at("d"))).mtime, 1000000000);

  sfs::remove_all(f.at(""));
  lha::CommandOutput e = f.run("e -m2");
  EXPECT_EQ(e.code, lha::kOk);
  EXPECT_EQ(e.text, "");  // -m2: no per-entry lines
  EXPECT_EQ(kinds(f.tree()), "f:" + con + " f:deep.txt f:top.c");
}

TEST(Extract, DosCapitalsBecomeSmallOnUnix) {
  Fixture f(std::vector<FixtureEntry>{{.name = "DOCS/README.TXT", .data = "a", .os = 'M'},
                                      {.name = "Src/MAIN.C", .data = "b", .os = 'M'},
                                      {.name = "UNIX.TXT", .data = "c", .os = 'U'}});
  ASSERT_EQ(f.run("x").code, lha::kOk);
  if (lha::kWindowsPathRules)
    EXPECT_EQ(kinds(f.tree()), "d:DOCS f:DOCS/README.TXT d:Src f:Src/MAIN.C f:UNIX.TXT");
  else
    EXPECT_EQ(kinds(f.tree()), "d:Src f:Src/MAIN.C f:UNIX.TXT d:docs f:docs/readme.txt");
}

TEST(Extract, BaseFolderIsCreatedOrTheCurrentOneUsed) {
  Fixture f(std::vector<FixtureEntry>{{.name = "a.txt", .data = "a"}});
  lha::CommandOutput out = lha_test::run("x \"" + f.arc + "\" \"" + f.out + "new/deeper/\"");
  EXPECT_EQ(out.code, lha::kOk) << out.text;
  EXPECT_TRUE(sfs::exists(f.at("new/deeper/a.txt")));

  sfs::path cwd = sfs::current_path();
  sfs::create_directories(f.at("here"));
  sfs::current_path(f.at("here"));
  out = lha_test::run("x \"" + f.arc + "\"");
  sfs::current_path(cwd);
  EXPECT_EQ(out.code, lha::kOk) << out.text;
  EXPECT_TRUE(sfs::exists(f.at("here/a.txt")));
}

class CancelAtOnce : public lha::Progress {
 public:
  bool update(const std::string&, uint64_t, uint64_t) override { return false; }
};

TEST(Extract, CancelStopsAfterTheCurrentEntry) {
  Fixture f({{.name = "1.txt", .data = std::string(200000, '1')},
             {.name = "2.txt", .data = "2"},
             {.name = "3.txt", .data = "3"}});
  lha::CommandContext ctx;
  ctx.make_progress = [] { return std::make_unique<CancelAtOnce>(); };
  lha::CommandOutput out = lha::run_command("x \"" + f.arc + "\" \"" + f.out + "\"", ctx);
  EXPECT_EQ(out.code, lha::kErrCancelled);
  EXPECT_EQ(kinds(f.tree()), "f:1.txt");
  EXPECT_EQ(sfs::file_size(f.at("1.txt")), 200000u);
}

#ifndef _WIN32
TEST(Extract, UnixModesAndLinks) {
  FixtureEntry script{.name = "run.sh", .data = "#!/bin/sh\n"};
  script.mode = 0100750;
  FixtureEntry link{.name = "ln", .data = ""};
  link.link = "run.sh";
  FixtureEntry up{.name = "d/up", .data = ""};
  up.link = "../run.sh";
  Fixture f({script, link, up});
  lha::CommandOutput out = f.run("x");
  EXPECT_EQ(out.code, lha::kOk) << out.text;
  EXPECT_EQ(kinds(f.tree()), "d:d l:d/up l:ln f:run.sh");
  EXPECT_EQ(sfs::read_symlink(f.at("d/up")), "../run.sh");
  EXPECT_EQ(lha::fs::stat(lha_test::u8(f.at("run.sh"))).unix_mode & 0777, 0750u);
}

TEST(Extract, NeverWritesThroughALink) {
  TempDir outside;
  // A link already in the folder, leading out of it, as a folder and as a file.
  Fixture f({{.name = "sub/f.txt", .data = "x"}, {.name = "g.txt", .data = "x"}});
  sfs::create_directories(f.at(""));
  sfs::create_directory_symlink(outside.path(), f.at("sub"));
  lha_test::write_file(outside.path() / "g.txt", "outside");
  sfs::create_symlink(outside.path() / "g.txt", f.at("g.txt"));
  lha::CommandOutput out = f.run("x -c");
  EXPECT_EQ(out.code, lha::kErrUnsafePath);
  EXPECT_NE(out.text.find("sub/f.txt"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("g.txt"), std::string::npos) << out.text;
  EXPECT_EQ(kinds(lha_test::scan_tree(outside.path())), "f:g.txt");
  EXPECT_EQ(lha_test::read_file(outside.path() / "g.txt"), "outside");

  // A link of the archive itself, then a file stored beneath it.
  FixtureEntry dir{.name = "real"};
  dir.dir = true;
  FixtureEntry link{.name = "via", .data = ""};
  link.link = "real";
  Fixture g({dir, link, {.name = "via/f.txt", .data = "x"}});
  out = g.run("x");
  EXPECT_EQ(out.code, lha::kErrUnsafePath);
  EXPECT_NE(out.text.find("via/f.txt"), std::string::npos) << out.text;
  EXPECT_EQ(kinds(g.tree()), "d:real l:via");
}
#endif

}  // namespace
