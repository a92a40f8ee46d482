// "s" and the self-extracting files it makes: the archive laid in where
// every reader finds it, the program still runs and extracts everything, and
// "a" / "d" on the .exe keep both the program and the archive whole.
#include <gtest/gtest.h>

#include <cstdlib>

#include "lha/archive/sfx_frame.h"
#include "lha/commands/stub_images.h"
#include "lha/common/result.h"
#include "lha/sys/write_platform.h"
#include "mem_file.h"
#include "write_fixture.h"

namespace {

using lha_test::TempDir;
using lha_test::u8;
using write_test::q;
namespace sfs = std::filesystem;

using lha::kWindows;

// What s names the program made from NAME.lzh: a Windows one ends in .exe,
// a Linux one has no extension.
std::string program_name(const std::string& name) { return kWindows ? name + ".exe" : name; }

std::vector<uint8_t> program(lha::StubKind kind) {
  lha::StubImage s = lha::sfx_stub(kind);
  return {s.data, s.data + s.size};
}

// The programs this build carries, and one we know nothing about.
std::vector<std::pair<std::string, std::vector<uint8_t>>> programs() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  out.emplace_back("console", program(lha::StubKind::kConsole));
  if (kWindows) out.emplace_back("windows", program(lha::StubKind::kWindowsGui));
  std::string script = "#!/bin/sh\necho not a format we lay out\n";
  out.emplace_back("script", std::vector<uint8_t>(script.begin(), script.end()));
  return out;
}

TEST(SfxFrame, ProgramComesBackWholeAroundAnyArchive) {
  std::string archive = lha_test::build_lzh({{.name = "a.txt", .data = "aaa"}, {.name = "b", .data = ""}});
  for (auto& [name, prog] : programs()) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(prog.empty());
    lha::SfxFrame frame({prog, true});
    EXPECT_EQ(frame.inside(), name != "script");
    if (frame.inside()) {
      EXPECT_LT(frame.archive_offset(), 64u * 1024);  // where lhasa and bsdtar look
    }
    testing_lha::MemFile f;
    frame.write_head(f);
    f.write(reinterpret_cast<const uint8_t*>(archive.data()), archive.size());
    frame.write_tail(f);
    lha::Archive a = lha::read_archive(f);
    EXPECT_EQ(a.start, frame.archive_offset());
    ASSERT_EQ(a.entries.size(), 2u);
    EXPECT_EQ(a.entries[0].path, "a.txt");
    auto back = lha::program_of(f, a);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->bytes == prog);
    EXPECT_EQ(back->archive_inside, frame.inside());
  }
}

// Readers that scan a self-extracting file take the first offset holding a
// method-like "-xxx-" at +2 with a level-0/1 header whose checksum adds up.
// In our programs' bytes in front of the archive there must be none, or such
// a reader stops there and finds no archive (the ELF interpreter's name
// holds "-x86-", so this hangs on the bytes after it).
TEST(SfxFrame, NothingInFrontOfTheArchivePassesForAHeader) {
  for (auto& [name, prog] : programs()) {
    SCOPED_TRACE(name);
    lha::SfxFrame frame({prog, true});
    if (!frame.inside()) continue;
    testing_lha::MemFile f;
    frame.write_head(f);
    const std::vector<uint8_t>& d = f.bytes();
    for (size_t p = 0; p + 22 <= d.size(); ++p) {
      if (d[p + 2] != '-' || d[p + 6] != '-' || d[p + 20] > 1 || d[p] < 20) continue;
      if (p + 2 + d[p] > d.size()) continue;
      unsigned sum = 0;
      for (size_t i = p + 2; i < p + 2 + d[p]; ++i) sum += d[i];
      EXPECT_NE(sum & 0xff, d[p + 1]) << "a level-" << int(d[p + 20]) << " header at " << p;
    }
  }
}

// Runs a self-extracting file quietly into `out`; its exit status.
int run_sfx(const sfs::path& exe, const sfs::path& out) {
  std::string cmd = q(exe) + " -q -d " + q(out);
  if (kWindows) cmd = "\"" + cmd + "\"";  // cmd.exe drops the outer quotes
  return std::system(cmd.c_str());
}

TEST(Sfx, MakesARunnableProgramNamedAfterTheArchive) {
  TempDir t;
  write_test::make_tree(t.path() / "src");
  sfs::path arc = t.path() / "my.data.lzh";
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(t.path() / "src")).code, 0);
  std::vector<std::string> kinds = {"-jw0"};
  if (kWindows) kinds.push_back("-jw2");
  for (const std::string& sw : kinds) {
    SCOPED_TRACE(sw);
    // The folder is made if missing, as for x.
    auto r = lha_test::run("s " + q(arc) + " " + q(t.path() / "exe") + "/ " + sw);
    ASSERT_EQ(r.code, 0) << r.text;
    sfs::path exe = t.path() / "exe" / program_name("my.data");
    ASSERT_TRUE(sfs::exists(exe));
    lha::Archive made = write_test::read(exe), src = write_test::read(arc);
    ASSERT_EQ(made.entries.size(), src.entries.size());
    std::string a = lha_test::read_file(arc), b = lha_test::read_file(exe);
    EXPECT_EQ(b.substr(made.start, made.end - made.start), a.substr(0, src.end));
    sfs::path out = t.path() / ("out" + sw);
    ASSERT_EQ(run_sfx(exe, out), 0);
    EXPECT_EQ(lha_test::scan_tree(out / "src"), lha_test::scan_tree(t.path() / "src"));
  }
}

TEST(Sfx, AddAndDeleteKeepTheProgramRunning) {
  TempDir t;
  write_test::make_tree(t.path() / "src");
  sfs::path arc = t.path() / "arc.lzh", exe = t.path() / program_name("arc");
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(t.path() / "src" / "text.txt")).code, 0);
  ASSERT_EQ(lha_test::run("s " + q(arc) + " " + q(t.path()) + "/ -jw0").code, 0);
  auto stub = lha::program_of(*lha::fs::open_read(u8(exe)), write_test::read(exe));
  ASSERT_TRUE(stub && stub->archive_inside);

  ASSERT_EQ(lha_test::run("a " + q(exe) + " " + q(t.path() / "src" / "noise.bin")).code, 0);
  ASSERT_EQ(lha_test::run("d " + q(exe) + " " + q(t.path()) + "/ text.txt").code, 0);
  lha::Archive a = write_test::read(exe);
  ASSERT_EQ(a.entries.size(), 1u);
  EXPECT_EQ(a.entries[0].path, "noise.bin");
  auto again = lha::program_of(*lha::fs::open_read(u8(exe)), a);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->bytes == stub->bytes);
  ASSERT_EQ(run_sfx(exe, t.path() / "out"), 0);
  EXPECT_EQ(lha_test::read_file(t.path() / "out" / "noise.bin"),
            lha_test::read_file(t.path() / "src" / "noise.bin"));
  EXPECT_FALSE(sfs::exists(t.path() / "out" / "text.txt"));

  // Made again from the .exe: the old program goes, the entries stay.
  sfs::create_directories(t.path() / "again");
  ASSERT_EQ(lha_test::run("s " + q(exe) + " " + q(t.path() / "again") + "/ -jw0").code, 0);
  EXPECT_EQ(write_test::read(t.path() / "again" / program_name("arc")).entries.size(), 1u);
}

TEST(Sfx, RefusesWhatItCannotMake) {
  TempDir t;
  sfs::path arc = t.path() / "arc.lzh";
  lha_test::write_file(arc, lha_test::build_lzh({{.name = "a.txt", .data = "aaa"}}));
  std::string whole = lha_test::read_file(arc);
  lha_test::write_file(t.path() / "cut.lzh", whole.substr(0, whole.size() - 2));
  struct Case {
    const char* what;
    std::string line;
    int code;
  } cases[] = {
      {"unknown stub", "s " + q(arc) + " " + q(t.path()) + "/ -jw9", lha::kErrUsage},
      {"damaged", "s " + q(t.path() / "cut.lzh") + " " + q(t.path()) + "/", lha::kErrDamaged},
      {"a file for the folder", "s " + q(arc) + " " + q(arc) + "/", lha::kErrWrite},
      {"no archive", "s " + q(t.path() / "none.lzh") + " " + q(t.path()) + "/", lha::kErrOpenArchive},
      {"over itself", "s " + q(t.path() / program_name("self")) + " " + q(t.path()) + "/",
       lha::kErrSelfAdd},
  };
  lha_test::write_file(t.path() / program_name("self"), whole);
  if (!kWindows) {
    auto r = lha_test::run("s " + q(arc) + " " + q(t.path()) + "/ -jw2");
    EXPECT_EQ(r.code, lha::kErrUnsupported) << r.text;  // the native build has no Windows stub
  }
  auto listing = write_test::names_in(t.path());
  for (const Case& c : cases) {
    auto r = lha_test::run(c.line);
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.text;
  }
  EXPECT_EQ(write_test::names_in(t.path()), listing);
}

// The console program run in `dir` with no arguments; its exit status, its
// output in *out if asked.
int run_in(const sfs::path& dir, const sfs::path& exe, std::string* out = nullptr) {
  const sfs::path said = dir.parent_path() / "said.txt";
  const std::string to = out ? q(said) : kWindows ? "NUL" : "/dev/null";
  std::string cmd = kWindows ? "cd /d " + q(dir) + " && " + q(exe) + " >" + to
                             : "cd " + q(dir) + " && " + q(exe) + " >" + to;
  if (kWindows) cmd = "\"" + cmd + "\"";
  int rc = std::system(cmd.c_str());
  if (out) *out = lha_test::read_file(said);
  return kWindows ? rc : (rc >> 8) & 0xFF;
}

// Run from elsewhere, the program extracts where it is run; it is never
// named like a top-level entry of its archive, and run under such a name in
// its own folder it leaves that entry out rather than replace itself.
TEST(Sfx, ConsoleProgramExtractsHereAndNeverOverItself) {
  TempDir t;
  sfs::create_directories(t.path() / "in");
  lha_test::write_file(t.path() / "in" / program_name("tool"), "the entry\n");
  lha_test::write_file(t.path() / "in" / "other.txt", "other\n");
  sfs::path arc = t.path() / "tool.lzh";
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(t.path() / "in") + "\\ " + program_name("tool") +
                          " other.txt").code, 0);
  ASSERT_EQ(lha_test::run("s " + q(arc) + " " + q(t.path() / "sfx") + "/ -jw0").code, 0);
  sfs::path exe = t.path() / "sfx" / program_name("tool-sfx");
  ASSERT_TRUE(sfs::exists(exe));
  sfs::create_directories(t.path() / "here");
  EXPECT_EQ(run_in(t.path() / "here", exe), 0);
  EXPECT_EQ(lha_test::read_file(t.path() / "here" / "other.txt"), "other\n");
  EXPECT_EQ(lha_test::read_file(t.path() / "here" / program_name("tool")), "the entry\n");
  EXPECT_EQ(write_test::names_in(t.path() / "sfx"), std::set<std::string>{program_name("tool-sfx")});

  sfs::path renamed = t.path() / "sfx" / program_name("tool");
  sfs::rename(exe, renamed);
  const std::string bytes = lha_test::read_file(renamed);
  EXPECT_EQ(run_in(t.path() / "sfx", renamed), lha::kWarnSkipped);
  EXPECT_EQ(lha_test::read_file(renamed), bytes);
  EXPECT_EQ(lha_test::read_file(t.path() / "sfx" / "other.txt"), "other\n");
}

// The program steps aside for a top-level entry as x writes it, not as it
// is stored ("./tool" lands on tool).
TEST(Sfx, NamedApartFromWhereTheEntriesLand) {
  TempDir t;
  sfs::path arc = t.path() / "tool.lzh";
  lha_test::write_file(arc, lha_test::build_lzh({{.name = "./" + program_name("TOOL") + "/a.txt",
                                                  .data = "a"}}));
  auto r = lha_test::run("s " + q(arc) + " " + q(t.path() / "sfx") + "/ -jw0");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(write_test::names_in(t.path() / "sfx"), std::set<std::string>{program_name("tool-sfx")});
}

// Every other entry is extracted as x extracts it, also two of one path
// (the later under its numbered name), when one is left out.
TEST(Sfx, LeavesOutOnlyItselfAlsoBesideTwoEntriesOfOnePath) {
  TempDir t;
  sfs::path arc = t.path() / "tool.lzh";
  lha_test::write_file(arc, lha_test::build_lzh({{.name = "dup.txt", .data = "first"},
                                                 {.name = program_name("tool"), .data = "the entry"},
                                                 {.name = "dup.txt", .data = "second"}}));
  ASSERT_EQ(lha_test::run("s " + q(arc) + " " + q(t.path() / "sfx") + "/ -jw0").code, 0);
  sfs::path exe = t.path() / "sfx" / program_name("tool");
  sfs::rename(t.path() / "sfx" / program_name("tool-sfx"), exe);
  const std::string bytes = lha_test::read_file(exe);
  std::string said;
  EXPECT_EQ(run_in(t.path() / "sfx", exe, &said), lha::kWarnSkipped) << said;
  EXPECT_NE(said.find("left out: " + program_name("tool") +
                      " (it would replace this program, which is running)"),
            std::string::npos)
      << said;
  EXPECT_EQ(lha_test::read_file(exe), bytes);
  EXPECT_EQ(lha_test::read_file(t.path() / "sfx" / "dup.txt"), "first");
  EXPECT_EQ(lha_test::read_file(t.path() / "sfx" / "dup (2).txt"), "second");
}

}  // namespace
