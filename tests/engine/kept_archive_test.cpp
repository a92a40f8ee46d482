// The archive kept between commands, as the DLL keeps it for the window's
// row commands: read once, then served while the file is unchanged, brought
// up to date by a deletion through it, and read again after any other change.
#include <gtest/gtest.h>

#include <functional>

#include "lha/commands/kept_archive.h"
#include "lha/common/result.h"
#include "lha/sys/write_platform.h"
#include "write_fixture.h"

namespace {

using lha_test::FixtureEntry;
using lha_test::TempDir;
using write_test::q;
namespace sfs = std::filesystem;

// What extracted() gives for a command that failed with `code`.
std::string failed(int code) {
  std::string s(1, '(');
  s += std::to_string(code);
  s += ')';
  return s;
}

class Kept : public ::testing::Test {
 protected:
  // Entries of different sizes, a folder between them, names of different
  // lengths: a shifted offset reads another entry's bytes or fails its CRC.
  void SetUp() override {
    arc_ = tmp_.path() / "arc.lzh";
    out_ = tmp_.path() / "out";
    lha_test::write_file(arc_, lha_test::build_lzh({{.name = "a.txt", .data = "alpha"},
                                                     {.name = "bb.txt", .data = std::string(300, 'b')},
                                                     {.name = "d", .dir = true},
                                                     {.name = "d/ccc.txt", .data = "gamma gamma"},
                                                     {.name = "dup.txt", .data = "1"},
                                                     {.name = "dup.txt", .data = "2"},
                                                     {.name = "e.txt", .data = "epsilon"}}));
  }

  lha::CommandOutput row(const std::string& verb, const std::string& name) {
    // The name quoted as it is: through a path it would take the ANSI code page.
    return run(verb + " --exact " + q(arc_) + " " + q(out_) + "/ \"" + name + "\"");
  }
  lha::CommandOutput run(const std::string& line) {
    lha::CommandContext ctx;
    ctx.keeper = &keeper_;
    return lha::run_command(line, ctx);
  }
  // What extracting `name` through the keeper wrote, or "(code)" when it failed.
  std::string extracted(const std::string& name, const std::string& file = "") {
    sfs::remove_all(out_);
    lha::CommandOutput r = row("x -c", name);
    if (r.code != lha::kOk) return failed(r.code);
    return lha_test::read_file(out_ / lha_test::from_u8(file.empty() ? name : file));
  }

  TempDir tmp_;
  sfs::path arc_, out_;
  lha::ArchiveKeeper keeper_;
};

TEST_F(Kept, RowCommandsReadTheHeadersOnceAndDeletionsKeepItRight) {
  EXPECT_EQ(extracted("a.txt"), "alpha");
  EXPECT_EQ(extracted("d/ccc.txt"), "gamma gamma");
  EXPECT_EQ(extracted("dup.txt"), failed(lha::kErrAmbiguous));
  EXPECT_EQ(keeper_.walks(), 1u);

  // One row at a time, as the window deletes: each entry after the deleted
  // one has moved, and the next row finds it where it now is.
  for (const char* name : {"bb.txt", "a.txt", "d"}) {
    lha::CommandOutput r = row("d", name);
    ASSERT_EQ(r.code, lha::kOk) << name << ": " << r.text;
    EXPECT_EQ(extracted(name), failed(lha::kErrNoMatch)) << name;
  }
  EXPECT_EQ(extracted("d/ccc.txt"), "gamma gamma");
  EXPECT_EQ(extracted("e.txt"), "epsilon");
  EXPECT_EQ(run("t " + q(arc_)).code, lha::kOk);
  EXPECT_EQ(keeper_.walks(), 1u);

  // A spelling two entries share: the kept names are built anew, not patched.
  ASSERT_EQ(row("d", "e.txt").code, lha::kOk);
  EXPECT_EQ(extracted("dup.txt"), failed(lha::kErrAmbiguous));
  EXPECT_EQ(extracted("d/ccc.txt"), "gamma gamma");

  std::vector<std::string> left;
  for (const lha::Entry& e : write_test::read(arc_).entries) left.push_back(e.path);
  EXPECT_EQ(left, (std::vector<std::string>{"d/ccc.txt", "dup.txt", "dup.txt"}));
}

// Whatever changed the file between two commands, the next one reads it
// again: in place to the same size with its time put back, replaced by
// another of the same size and time, grown, gone, or rewritten by a command
// through the same keeper. The keeper holds the file open between commands
// until it lets it go: a Windows program can still write it then, but not
// rename, delete or replace it (anything outside Windows can, under Wine).
TEST_F(Kept, AnyChangeBetweenCommandsIsReadAgain) {
  const std::string other = lha_test::build_lzh({{.name = "a.txt", .data = "ALPHA"},
                                                 {.name = "bb.txt", .data = std::string(300, 'B')},
                                                 {.name = "d", .dir = true},
                                                 {.name = "d/ccc.txt", .data = "GAMMA GAMMA"},
                                                 {.name = "dup.txt", .data = "1"},
                                                 {.name = "dup.txt", .data = "2"},
                                                 {.name = "e.txt", .data = "EPSILON"}});
  ASSERT_EQ(other.size(), sfs::file_size(arc_));
  const sfs::path next = tmp_.path() / "next.lzh";
  auto replace = [&] {
    lha_test::write_file(next, other);
    sfs::last_write_time(next, sfs::last_write_time(arc_));
    std::error_code ec;
    sfs::rename(next, arc_, ec);
    return !ec;
  };
  struct Case {
    const char* what;
    bool held;  // the change comes while the keeper holds the file
    std::function<void()> change;
    std::string a;  // a.txt afterwards
  } cases[] = {
      {"rewritten in place, time put back", true,
       [&] {
         auto t = sfs::last_write_time(arc_);
         lha_test::write_file(arc_, other);
         sfs::last_write_time(arc_, t);
       },
       "ALPHA"},
      {"grown", true,
       [&] { lha_test::write_file(arc_, lha_test::build_lzh({{.name = "a.txt", .data = "longer"}})); },
       "longer"},
      {"replaced by a file of the same size and time", false, [&] { ASSERT_TRUE(replace()); },
       "ALPHA"},
      {"replaced so while held", true,
       [&] { EXPECT_EQ(replace(), !lha::kWindows); },  // a sharing violation on Windows
       lha::kWindows ? "alpha" : "ALPHA"},
      {"gone", false, [&] { sfs::remove(arc_); }, failed(lha::kErrOpenArchive)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_EQ(extracted("a.txt"), "alpha");
    EXPECT_TRUE(keeper_.holds_file());
    size_t walks = keeper_.walks();
    if (!c.held) keeper_.release_file();
    c.change();
    EXPECT_EQ(extracted("a.txt"), c.a);
    EXPECT_EQ(keeper_.walks(), walks + (c.a == "alpha" || c.a.front() == '(' ? 0 : 1));
  }

  SetUp();
  ASSERT_EQ(extracted("a.txt"), "alpha");
  lha_test::write_file(tmp_.path() / "new.txt", "new");
  ASSERT_EQ(run("a " + q(arc_) + " " + q(tmp_.path() / "new.txt")).code, lha::kOk);
  EXPECT_EQ(extracted("new.txt"), "new");
  EXPECT_EQ(extracted("e.txt"), "epsilon");
}

// A deletion can change what the names left decide about the charset: a
// Unix archive holding a UTF-8 name and a Shift-JIS one reads as Shift-JIS;
// once the Shift-JIS one is gone, it reads as UTF-8, kept or not.
TEST_F(Kept, ADeletionThatChangesTheCharsetIsReadAgain) {
  lha_test::write_file(arc_, lha_test::build_lzh({{.name = "\xED\x95\x9C.txt", .data = "ko"},  // 한
                                                   {.name = "\x93\xFA.txt", .data = "ja"}}));  // 日
  ASSERT_EQ(extracted("\xE6\x97\xA5.txt"), "ja");
  ASSERT_EQ(row("d", "\xE6\x97\xA5.txt").code, lha::kOk);
  EXPECT_EQ(extracted("\xED\x95\x9C.txt"), "ko");
}

}  // namespace
