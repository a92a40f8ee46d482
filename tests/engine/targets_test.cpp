// The name an entry gets on disk, and the report of it: disk_path's rule,
// and "x" / "e" asked for their targets naming exactly what extraction
// then writes, for names the safety rules change and names no single-byte
// charset holds.
#include <gtest/gtest.h>

#include <set>

#include "command_fixture.h"
#include "lha/common/result.h"
#include "lha/format/safepath.h"

namespace {

using lha_test::FixtureEntry;
using lha_test::TempDir;
namespace sfs = std::filesystem;

TEST(DiskPath, TheNameAFileGets) {
  struct Case {
    const char* stored;
    uint8_t os;
    bool flatten, windows;
    std::optional<std::string> want;
  } cases[] = {
      {"a/b.txt", 'U', false, false, "a/b.txt"},
      {"a/b.txt", 'U', true, false, "b.txt"},
      {"caf\xC3\xA9\xE2\x98\x83.txt", 'U', false, true, "caf\xC3\xA9\xE2\x98\x83.txt"},
      {"a?b.txt", 'U', false, true, "a_b.txt"},
      {"a?b.txt", 'U', false, false, "a?b.txt"},
      {"x/CON.txt", 'U', true, true, "_CON.txt"},
      {"x/CON.txt", 'U', false, false, "x/CON.txt"},
      {"trail. ", 'U', false, true, "trail__"},
      // DOS-family capitals: small off Windows, as stored on Windows; a
      // path with any small letter keeps its case.
      {"DOCS/README.TXT", 'M', false, false, "docs/readme.txt"},
      {"DOCS/README.TXT", 'M', true, false, "readme.txt"},
      {"DOCS/README.TXT", 'M', false, true, "DOCS/README.TXT"},
      {"DOCS/README.TXT", 0, false, false, "docs/readme.txt"},
      {"Src/MAIN.C", 'M', false, false, "Src/MAIN.C"},
      {"UNIX.TXT", 'U', false, false, "UNIX.TXT"},
      {"../x", 'U', false, false, std::nullopt},
      {"../x", 'U', true, true, std::nullopt},  // refused before it is flattened
      {"/", 'U', true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    lha::Entry e;
    e.path = c.stored;
    e.os_id = c.os;
    std::string why;
    EXPECT_EQ(lha::disk_path(e, c.flatten, &why, c.windows), c.want);
    EXPECT_EQ(why.empty(), c.want.has_value());
  }
}

lha::CommandOutput targets_of(const std::string& line) {
  lha::CommandContext ctx;
  ctx.targets_only = true;
  return lha::run_command(line, ctx);
}

TEST(Targets, AreWhatExtractionWrites) {
  TempDir t;
  FixtureEntry dir{.name = "d"};
  dir.dir = true;
  FixtureEntry link{.name = "ln", .link = "d/x.txt"};
  // A link by its mode with no target: extraction skips it.
  FixtureEntry bare{.name = "bare", .data = "8", .mode = 0120777};
  const std::vector<FixtureEntry> entries = {
      {.name = "caf\xC3\xA9\xE2\x98\x83.txt", .data = "1"},
      {.name = "\xED\x95\x9C\xEA\xB5\xAD.txt", .data = "2"},
      {.name = "a?b.txt", .data = "3"},
      {.name = "CON.txt", .data = "4"},
      {.name = "DOCS/README.TXT", .data = "5", .os = 'M'},
      dir,
      {.name = "d/x.txt", .data = "6"},
      link,
      bare,
      {.name = "../evil.txt", .data = "7"},
  };
  const std::string arc = lha_test::u8(t.path() / "a.lzh");
  lha_test::write_file(t.path() / "a.lzh", lha_test::build_lzh(entries));

  struct Case {
    const char* verb;
    const char* names;
  } cases[] = {{"x", ""}, {"e", ""}, {"x -c", "a?b.txt CON.txt"}, {"e --exact", "d/x.txt"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.verb) + " " + c.names);
    const sfs::path out = t.path() / ("out" + std::to_string(n++));
    const std::string line =
        std::string(c.verb) + " \"" + arc + "\" \"" + lha_test::u8(out) + "/\" " + c.names;

    lha::CommandOutput told = targets_of(line);
    EXPECT_FALSE(sfs::exists(out)) << "asking wrote something";
    std::set<sfs::path> said;
    for (const std::string& p : told.targets) said.insert(lha_test::from_u8(p).lexically_normal());

    lha_test::run(line);
    // Every target was written, and every file written was a target (the
    // folders made on the way to a file are no entries of their own).
    for (const sfs::path& p : said) EXPECT_TRUE(sfs::exists(sfs::symlink_status(p))) << p;
    for (const auto& [rel, item] : lha_test::scan_tree(out))
      if (item.kind != 'd') {
        EXPECT_EQ(said.count((out / lha_test::from_u8(rel)).lexically_normal()), 1u) << rel;
      }
    EXPECT_FALSE(said.empty());
  }
}

TEST(Targets, OnlyExtractionIsAsked) {
  TempDir t;
  const std::string arc = lha_test::u8(t.path() / "a.lzh");
  const std::string bytes = lha_test::build_lzh({{.name = "a.txt", .data = "a"}});
  lha_test::write_file(t.path() / "a.lzh", bytes);
  for (const char* line : {"d --exact \"@\" a.txt", "a \"@\" \"@\"", "t \"@\""}) {
    std::string l = line;
    for (size_t at; (at = l.find('@')) != std::string::npos;) l.replace(at, 1, arc);
    lha::CommandOutput out = targets_of(l);
    EXPECT_EQ(out.code, lha::kErrUsage) << line;
    EXPECT_TRUE(out.targets.empty());
  }
  EXPECT_EQ(lha_test::read_file(t.path() / "a.lzh"), bytes);

  // A name that selects nothing: no target, and the code extraction gives.
  EXPECT_EQ(targets_of("e --exact \"" + arc + "\" \"" + lha_test::u8(t.path()) + "/\" b.txt").code,
            lha::kErrNoMatch);
}

}  // namespace
