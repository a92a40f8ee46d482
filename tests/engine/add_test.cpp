// "a": what goes in comes back out byte for byte through every method and
// header level; names follow the documented rules; entries are replaced in
// place and the others copied untouched; the archive's charset is kept; and
// no failure or Cancel ever changes the archive that was there.
#include <gtest/gtest.h>

#include "lha/commands/add_inputs.h"
#include "lha/common/result.h"
#include "lha/format/entry_time.h"
#include "lha/format/text.h"
#include "lha/sys/write_platform.h"
#include "write_fixture.h"

namespace {

using lha_test::TempDir;
using lha_test::u8;
using write_test::q;
namespace sfs = std::filesystem;

using lha::kWindows;

TEST(AddNames, StoredNameRules) {
  struct Case {
    std::string base, name;
    bool full;
    std::string want;
  } cases[] = {
      {"", "/data/note.txt", false, "note.txt"},      // a full path: its own name
      {"", "/data/proj/", false, "proj"},             // a folder: its own name
      {"", "/data/proj/", true, "data/proj"},         // -p: without the root
      {"/data/", "sub/note.txt", false, "sub/note.txt"},
      {"/data/", "sub/note.txt", true, "data/sub/note.txt"},
      {"", "sub/./note.txt", false, "sub/note.txt"},
      {"", "../up/note.txt", false, "up/note.txt"},   // never climbs out
      {"", "./a", false, "a"},
      {"", "/", false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lha::stored_name_for(c.base, c.name, c.full), c.want) << c.base << " + " << c.name;
  if (kWindows) {
    EXPECT_EQ(lha::stored_name_for("", "C:\\DATA\\NOTE.TXT", false), "NOTE.TXT");
    EXPECT_EQ(lha::stored_name_for("C:\\DATA\\", "SUB\\NOTE.TXT", false), "SUB/NOTE.TXT");
    EXPECT_EQ(lha::stored_name_for("", "C:\\DATA\\NOTE.TXT", true), "DATA/NOTE.TXT");
    EXPECT_EQ(lha::stored_name_for("", "\\\\srv\\share\\x.txt", false), "x.txt");
  }
}

TEST(Add, RoundTripEveryMethodAndLevel) {
  TempDir t;
  write_test::make_tree(t.path() / "src");
#ifndef _WIN32
  sfs::create_symlink("text.txt", t.path() / "src" / "link");
#endif
  const auto want = lha_test::scan_tree(t.path() / "src");
  struct Method {
    const char* sw;
    const char* id;
  } methods[] = {{"-z", "-lh0-"}, {"-o5", "-lh5-"}, {"-o6", "-lh6-"}, {"-o7", "-lh7-"}};
  for (const Method& m : methods) {
    for (int level : {0, 1, 2}) {
      std::string tag = std::string(m.sw) + " -h" + std::to_string(level);
      SCOPED_TRACE(tag);
      sfs::path arc = t.path() / "a.lzh", out = t.path() / "out";
      sfs::remove(arc);
      sfs::remove_all(out);
      auto add = lha_test::run("a " + tag + " " + q(arc) + " " + q(t.path() / "src"));
      ASSERT_EQ(add.code, 0) << add.text;
      auto x = lha_test::run("x " + q(arc) + " " + q(out) + "/");
      ASSERT_EQ(x.code, 0) << x.text;
      EXPECT_EQ(lha_test::scan_tree(out / "src"), want);

      lha::Archive a = write_test::read(arc);
      for (const lha::Entry& e : a.entries) {
        SCOPED_TRACE(e.path);
        EXPECT_EQ(e.level, lha::header_level_for(e, level));  // level 0 stores no link
        std::string id = e.method_id;
        if (e.is_dir || !e.symlink_target.empty())
          EXPECT_EQ(id, "-lhd-");
        else if (e.path == "src/text.txt")
          EXPECT_EQ(id, m.id);
        else  // empty, one byte, noise: compression does not pay
          EXPECT_EQ(id, "-lh0-");
        if (e.path == "src/noise.bin") {
          EXPECT_EQ(e.packed_size, e.original_size);
        }
        if (e.path == "src/text.txt" && id != "-lh0-") {
          EXPECT_LT(e.packed_size, e.original_size / 2);
        }
      }
    }
  }
}

TEST(Add, ReplacesInPlaceAndCopiesTheRestByteForByte) {
  TempDir t;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) lha_test::write_file(t.path() / n, std::string(n) + " old\n");
  sfs::path arc = t.path() / "arc.lzh";
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(t.path() / "a.txt") + " " + q(t.path() / "b.txt") +
                          " " + q(t.path() / "c.txt")).code, 0);
  lha::Archive before = write_test::read(arc);
  std::string old_bytes = lha_test::read_file(arc);

  lha_test::write_file(t.path() / "b.txt", write_test::wordy_text(5000, 7));
  lha_test::write_file(t.path() / "d.txt", "d\n");
  auto r = lha_test::run("a " + q(arc) + " " + q(t.path() / "b.txt") + " " + q(t.path() / "d.txt"));
  ASSERT_EQ(r.code, 0) << r.text;
  lha::Archive after = write_test::read(arc);
  std::string new_bytes = lha_test::read_file(arc);
  ASSERT_EQ(after.entries.size(), 4u);
  const char* order[] = {"a.txt", "b.txt", "c.txt", "d.txt"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(after.entries[i].path, order[i]);
  for (size_t i : {0u, 2u}) {  // untouched entries: the same header and data bytes
    const lha::Entry& o = before.entries[i];
    const lha::Entry& n = after.entries[i];
    uint64_t len = o.data_offset + o.packed_size - o.header_offset;
    EXPECT_EQ(new_bytes.substr(n.header_offset, len), old_bytes.substr(o.header_offset, len));
  }
  EXPECT_EQ(after.entries[1].original_size, 5000u);
}

// PMarc is read, not written: "a" adds LHA entries to a .pma and copies its
// PMarc entries (comment and all) as they were.
TEST(Add, IntoPmarcArchiveKeepsItsEntries) {
  const std::string corpus = lha_test::corpus_dir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not found (set SORVANE_CORPUS)";
  TempDir t;
  const std::string pma = lha_test::read_file(lha_test::from_u8(corpus + "/pmarc2/comment.pma"));
  sfs::path arc = t.path() / "arc.pma";
  lha_test::write_file(arc, pma);
  lha_test::write_file(t.path() / "new.txt", write_test::wordy_text(3000, 3));
  auto r = lha_test::run("a " + q(arc) + " " + q(t.path() / "new.txt"));
  ASSERT_EQ(r.code, 0) << r.text;
  lha::Archive a = write_test::read(arc);
  ASSERT_EQ(a.entries.size(), 2u);
  const lha::Entry& old = a.entries[0];
  EXPECT_STREQ(old.method_id, "-pm2-");
  EXPECT_EQ(a.entries[1].method, lha::Method::kLh5);
  EXPECT_EQ(lha_test::read_file(arc).substr(0, old.data_offset + old.packed_size),
            pma.substr(0, old.data_offset + old.packed_size));
  EXPECT_EQ(lha_test::run("t " + q(arc)).code, 0);
  EXPECT_NE(lha_test::run("v " + q(arc)).text.find(" : This is a comment attached"),
            std::string::npos);
}

TEST(Add, DosArchivesCompareNamesWithoutCase) {
  for (char os : {'M', 'U'}) {
    TempDir t;
    sfs::path arc = t.path() / "arc.lzh";
    lha_test::write_file(arc, lha_test::build_lzh({{.name = "README.TXT", .data = "old", .os = os}}));
    lha_test::write_file(t.path() / "readme.txt", "new");
    ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(t.path() / "readme.txt")).code, 0);
    lha::Archive a = write_test::read(arc);
    EXPECT_EQ(a.entries.size(), os == 'M' ? 1u : 2u) << os;
    EXPECT_EQ(a.entries.back().os_id, os);  // new entries take the archive's OS id
  }
}

TEST(Add, NewNamesTakeTheArchiveCharset) {
  const std::string name = "新規の表.txt";  // 表 ends in 0x5C in CP932
  struct Case {
    char os;
    std::string existing;  // a non-ASCII name in the archive's charset
    lha::Charset cs;
  } cases[] = {
      {'M', lha::from_utf8("日本語.txt", lha::Charset::kCp932), lha::Charset::kCp932},
      {'U', lha::from_utf8("日本語.txt", lha::Charset::kEucJp), lha::Charset::kEucJp},
      {'U', "日本語.txt", lha::Charset::kUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.os + std::to_string(int(c.cs)));
    TempDir t;
    sfs::path arc = t.path() / "arc.lzh";
    lha_test::write_file(arc, lha_test::build_lzh({{.name = c.existing, .data = "x", .os = c.os}}));
    lha_test::write_file(t.path() / lha_test::from_u8(name), "new");
    ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(t.path() / lha_test::from_u8(name))).code, 0);
    lha::Archive a = write_test::read(arc);
    ASSERT_EQ(a.entries.size(), 2u);
    EXPECT_EQ(a.entries[1].raw_path, lha::from_utf8(name, c.cs));
    EXPECT_EQ(a.entries[1].path, name);
  }
  // A new archive: CP932 under 'M' from the Windows builds, UTF-8 under 'U'
  // natively (what lhasa, 7-Zip and bsdtar on Linux read back).
  TempDir t;
  lha_test::write_file(t.path() / lha_test::from_u8(name), "new");
  ASSERT_EQ(lha_test::run("a " + q(t.path() / "n.lzh") + " " + q(t.path() / lha_test::from_u8(name))).code, 0);
  lha::Entry e = write_test::read(t.path() / "n.lzh").entries.at(0);
  EXPECT_EQ(e.os_id, kWindows ? 'M' : 'U');
  EXPECT_EQ(e.raw_path, kWindows ? lha::from_utf8(name, lha::Charset::kCp932) : name);
}

TEST(Add, JapaneseFolderNamesComeBack) {
  TempDir t;
  const std::string folder = "日本語", file = "表計算.txt";
  sfs::path src = t.path() / "src";
  sfs::create_directories(src / lha_test::from_u8(folder));
  lha_test::write_file(src / lha_test::from_u8(folder) / lha_test::from_u8(file), "x");
  sfs::path arc = t.path() / "arc.lzh";
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(src)).code, 0);
  // The folder goes into extended header 0x02, parts ended by 0xFF.
  lha::Charset cs = kWindows ? lha::Charset::kCp932 : lha::Charset::kUtf8;
  std::string stored = "src\xFF" + lha::from_utf8(folder, cs) + "\xFF";
  EXPECT_NE(lha_test::read_file(arc).find(stored), std::string::npos);
  lha::Archive a = write_test::read(arc);
  ASSERT_EQ(a.entries.size(), 3u);
  EXPECT_EQ(a.entries[2].path, "src/" + folder + "/" + file);
  EXPECT_EQ(a.entries[1].path, "src/" + folder);
}

TEST(Add, KeepsTimesAndUnixModes) {
  TempDir t;
  sfs::path f = t.path() / "f.txt";
  lha_test::write_file(f, "timed\n");
  const int64_t stamp = 981173106;  // 2001-02-03 04:05:06 UTC
  ASSERT_TRUE(lha::fs::set_mtime(u8(f), stamp));
  if (!kWindows) lha::fs::set_unix_mode(u8(f), 0640);
  for (int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    sfs::path arc = t.path() / ("l" + std::to_string(level) + ".lzh");
    ASSERT_EQ(lha_test::run("a -h" + std::to_string(level) + " " + q(arc) + " " + q(f)).code, 0);
    lha::Entry e = write_test::read(arc).entries.at(0);
    EXPECT_EQ(lha::entry_utc_time(e), level == 2 ? stamp : stamp & ~int64_t{1});
    if (!kWindows && level > 0) {
      EXPECT_EQ(e.unix_mode.value_or(0) & 07777, 0640u);
    }
    if (kWindows && level > 0) {
      EXPECT_TRUE(e.win_mtime.has_value());
    }
    sfs::path out = t.path() / ("o" + std::to_string(level));
    ASSERT_EQ(lha_test::run("x " + q(arc) + " " + q(out) + "/").code, 0);
    EXPECT_EQ(lha::fs::stat(u8(out / "f.txt")).mtime, lha::entry_utc_time(e));
  }
}

// Every way "a" can fail leaves the archive as it was and no file behind.
TEST(Add, FailuresLeaveTheArchiveAsItWas) {
  TempDir t;
  sfs::path arc = t.path() / "arc.lzh", cut = t.path() / "cut.lzh", text = t.path() / "notes.txt";
  write_test::make_tree(t.path() / "src");
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(t.path() / "src")).code, 0);
  std::string whole = lha_test::read_file(arc);
  lha_test::write_file(cut, whole.substr(0, whole.size() - 200));  // ends inside text.txt
  lha_test::write_file(text, "not an archive");
  struct Case {
    const char* what;
    std::string switches;
    sfs::path archive;
    std::string rest;
    int code;
    std::string named;  // in the message
  } cases[] = {
      {"missing input", "", arc, q(t.path() / "gone.txt"), lha::kErrReadInput, "gone.txt"},
      {"missing second input", "", arc, q(text) + " " + q(t.path() / "gone.txt"),
       lha::kErrReadInput, "gone.txt"},
      {"no wildcard match", "", arc, q(t.path() / "src" / "*.zzz"), lha::kErrReadInput, "*.zzz"},
      {"itself", "", arc, q(text) + " " + q(arc), lha::kErrSelfAdd, "arc.lzh"},
      {"damaged archive", "", cut, q(text), lha::kErrDamaged, "cut.lzh"},
      {"not an archive", "", text, q(t.path() / "src"), lha::kErrNotArchive, "notes.txt"},
      {"bad level", "-h3 ", arc, q(text), lha::kErrUsage, ""},
      {"bad method", "-o4 ", arc, q(text), lha::kErrUsage, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto listing = write_test::names_in(t.path());
    std::string before = lha_test::read_file(c.archive);
    auto r = lha_test::run("a " + c.switches + q(c.archive) + " " + c.rest);
    EXPECT_EQ(r.code, c.code) << r.text;
    if (!c.named.empty()) {
      EXPECT_NE(r.text.find(c.named), std::string::npos) << r.text;
    }
    EXPECT_EQ(lha_test::read_file(c.archive), before);
    EXPECT_EQ(write_test::names_in(t.path()), listing);
  }
}

TEST(Add, CancelLeavesTheArchiveAsItWas) {
  TempDir t;
  write_test::make_tree(t.path() / "src");
  lha_test::write_file(t.path() / "src" / "big.txt", write_test::wordy_text(600000, 3));
  sfs::path arc = t.path() / "arc.lzh";
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(t.path() / "src" / "one.bin")).code, 0);
  std::string before = lha_test::read_file(arc);
  auto listing = write_test::names_in(t.path());
  std::string line = "a " + q(arc) + " " + q(t.path() / "src");
  for (int allow : {0, 2, 8}) {
    write_test::CountingProgress p(allow);
    EXPECT_EQ(write_test::run_with(line, &p), lha::kErrCancelled) << allow;
    EXPECT_EQ(lha_test::read_file(arc), before);
    EXPECT_EQ(write_test::names_in(t.path()), listing);
  }
  write_test::CountingProgress all;
  ASSERT_EQ(write_test::run_with(line, &all), 0);
  EXPECT_TRUE(all.monotonic);
  EXPECT_GT(all.calls, 10);  // per chunk, not per file
  EXPECT_EQ(all.last_done, all.last_total);
}

TEST(Add, FolderWalkLeavesOutTheArchive) {
  TempDir t;
  write_test::make_tree(t.path() / "src");
  sfs::path arc = t.path() / "src" / "inside.lzh";
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(t.path() / "src" / "one.bin")).code, 0);
  auto r = lha_test::run("a " + q(arc) + " " + q(t.path() / "src"));
  ASSERT_EQ(r.code, 0) << r.text;
  for (const lha::Entry& e : write_test::read(arc).entries) EXPECT_EQ(e.path.find("inside"), std::string::npos);
  // Wildcards skip it too.
  r = lha_test::run("a " + q(arc) + " " + q(t.path() / "src" / "*"));
  EXPECT_EQ(r.code, 0) << r.text;
}

TEST(Add, BaseFolderKeepsRelativeFolders) {
  TempDir t;
  write_test::make_tree(t.path() / "data");
  sfs::path arc = t.path() / "arc.lzh";
  auto r = lha_test::run("a " + q(arc) + " " + q(t.path() / "data") + "/ sub/deeper/n.txt text.txt");
  ASSERT_EQ(r.code, 0) << r.text;
  lha::Archive a = write_test::read(arc);
  ASSERT_EQ(a.entries.size(), 2u);
  EXPECT_EQ(a.entries[0].path, "sub/deeper/n.txt");
  EXPECT_EQ(a.entries[1].path, "text.txt");
}

// The command lines exactly as the program builds them: CP932, no quotes, a
// folder part that d ignores and s writes into.
TEST(Add, TheProgramsCommandLines) {
  TempDir t;
  const std::string jp = "日本語.txt";
  lha_test::write_file(t.path() / lha_test::from_u8(jp), "jp\n");
  lha_test::write_file(t.path() / "OLD.TXT", "old\n");
  lha::CommandContext ctx;
  ctx.io_charset = lha::Charset::kCp932;
  auto run = [&](const std::string& utf8) {
    return lha::run_command(lha::from_utf8(utf8, lha::Charset::kCp932), ctx);
  };
  std::string dir = u8(t.path());
  if (kWindows)
    for (char& c : dir)
      if (c == '/') c = '\\';
  const char sep = kWindows ? '\\' : '/';
  std::string arc = dir + sep + "ARC.LZH";
  ASSERT_EQ(run("a " + arc + " " + dir + sep + jp).code, 0);
  ASSERT_EQ(run("a " + arc + " " + dir + sep + "OLD.TXT").code, 0);
  lha::Archive a = write_test::read(t.path() / "ARC.LZH");
  ASSERT_EQ(a.entries.size(), 2u);
  EXPECT_EQ(a.entries[0].path, jp);
  EXPECT_EQ(run("d " + arc + " " + dir + "\\ OLD.TXT").code, 0);
  EXPECT_EQ(write_test::read(t.path() / "ARC.LZH").entries.size(), 1u);
  if (kWindows) {
    auto s = run("s " + arc + " " + dir + "\\ -jw2");
    EXPECT_EQ(s.code, 0) << s.text;
    EXPECT_TRUE(sfs::exists(t.path() / "ARC.exe"));
  }
}

TEST(Add, EmptyArchiveFilesAreArchives) {
  TempDir t;
  sfs::path arc = t.path() / "arc.lzh";
  lha_test::write_file(arc, "");
  lha_test::write_file(t.path() / "x.txt", "x");
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(t.path() / "x.txt")).code, 0);
  ASSERT_EQ(lha_test::run("d " + q(arc) + " " + q(t.path()) + "/ x.txt").code, 0);
  EXPECT_EQ(lha_test::read_file(arc), std::string(1, '\0'));  // the end mark alone
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(t.path() / "x.txt")).code, 0);
  EXPECT_EQ(write_test::read(arc).entries.size(), 1u);
}

}  // namespace
