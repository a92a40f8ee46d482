// Wildcards, the name-selection rule, and choosing entries by name or by the
// shortened name Sorvane shows.
#include <gtest/gtest.h>

#include "lha/commands/match.h"
#include "lha/commands/selection.h"
#include "lha/common/result.h"

namespace {

TEST(Wildcard, DosStyleGlobs) {
  struct Case {
    const char* pattern;
    const char* name;
    bool fold;
    bool match;
  } cases[] = {
      {"*.*", "README.TXT", true, true},
      {"*.*", "README", true, true},  // DOS: *.* takes names without a dot
      {"*", "a.b.c", true, true},
      {"*.TXT", "readme.txt", true, true},
      {"*.TXT", "readme.txt", false, false},
      {"*.txt", "readme.txt.bak", true, false},
      {"READ*.*", "README", true, true},
      {"README.*", "README", true, true},
      {"README.*", "READ", true, false},
      {"?.c", "a.c", true, true},
      {"?.c", "ab.c", true, false},
      {"?.c", "\xE8\xA1\xA8.c", true, true},  // '?' is one whole character
      {"??.c", "\xE8\xA1\xA8.c", true, false},
      {"a*b*c", "aXXbYYc", true, true},
      {"a*b*c", "aXXbYY", true, false},
      {"*", "", true, true},
      {"docs/*.txt", "docs/a.txt", true, true},
      {"docs/*.txt", "docs/sub/a.txt", true, false},  // '*' does not cross '/'
      {"*/a.txt", "docs/a.txt", true, true},
      {"d?cs/a.txt", "d/cs/a.txt", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(lha::wildcard_match(c.pattern, c.name, c.fold), c.match);
  }
}

TEST(Wildcard, EverythingPatterns) {
  EXPECT_TRUE(lha::matches_everything("*.*"));
  EXPECT_TRUE(lha::matches_everything("*"));
  EXPECT_FALSE(lha::matches_everything("*.txt"));
  EXPECT_FALSE(lha::matches_everything(""));
  EXPECT_EQ(lha::normalize_name_pattern(".\\docs\\a.txt"), "docs/a.txt");
  EXPECT_EQ(lha::normalize_name_pattern("/x"), "x");
}

lha::Entry entry(const std::string& path, char os = 'M', bool dir = false) {
  lha::Entry e;
  e.path = path;
  e.os_id = static_cast<uint8_t>(os);
  e.is_dir = dir;
  return e;
}

TEST(NameSelects, FileNameOrStoredPath) {
  struct Case {
    const char* pattern;
    const char* path;
    char os;
    bool match;
  } cases[] = {
      {"README.TXT", "DOCS/README.TXT", 'M', true},  // no folder part: any folder
      {"readme.txt", "DOCS/README.TXT", 'M', true},
      {"readme.txt", "docs/README.TXT", 'U', false},  // Unix names keep their case
      {"DOCS/README.TXT", "DOCS/README.TXT", 'M', true},
      {"SRC/README.TXT", "DOCS/README.TXT", 'M', false},
      {"DOCS", "DOCS/README.TXT", 'M', true},  // a folder's name takes its contents
      {"sub", "docs/sub/deep/a.c", 'U', true},  // in any folder, at any depth
      {"SUB", "docs/sub/a.c", 'U', false},
      {"su", "docs/sub/a.c", 'U', false},       // whole names only
      {"s*", "docs/sub/a.c", 'U', true},
      {"a.c", "docs/sub/b.c", 'U', false},
      {"DOCS/", "DOCS/README.TXT", 'M', true},  // a folder path takes its contents
      {"docs/sub", "docs/sub/deep/a.c", 'U', true},
      {"docs/s*", "docs/sub/a.c", 'U', true},
      {"*/*.c", "src/a.c", 'U', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
    EXPECT_EQ(lha::name_selects(lha::normalize_name_pattern(c.pattern), entry(c.path, c.os)),
              c.match);
  }
  EXPECT_TRUE(lha::name_selects("DOCS", entry("DOCS", 'M', true)));  // the folder itself
}

TEST(SelectEntries, NamesAliasesAndMisses) {
  std::vector<lha::Entry> es = {entry("LONGFILENAME.TXT"), entry("DOCS/README.TXT"),
                                entry("LONGFILEBACKUP.TXT"), entry("MY LONG NAME.DOC")};
  auto chosen = [&](std::vector<std::string> names) {
    lha::Selection s = lha::select_entries(es, names);
    std::string out;
    for (size_t i = 0; i < es.size(); ++i) out += s.chosen[i] ? '1' : '0';
    for (const auto& u : s.unmatched) out += " !" + u;
    return out;
  };
  EXPECT_EQ(chosen({}), "1111");
  EXPECT_EQ(chosen({"*.*"}), "1111");
  EXPECT_EQ(chosen({"README.TXT"}), "0100");
  EXPECT_EQ(chosen({"LONGFI~1.TXT"}), "1000");  // the names the program shows
  EXPECT_EQ(chosen({"longfi~2.txt"}), "0010");
  EXPECT_EQ(chosen({"*.TXT", "NOPE"}), "1110 !NOPE");
  // Sent unquoted, a shown name with a blank arrives as two names.
  EXPECT_EQ(chosen({"MY", "LON~1.DOC"}), "0001");
  EXPECT_EQ(chosen({"MY", "LONG", "NAME.DOC"}), "0001");

  lha::CommandIo io;
  lha::Selection miss = lha::select_entries(es, {"NOPE.TXT"});
  EXPECT_EQ(lha::report_unmatched(miss, io), lha::kErrNoMatch);
  EXPECT_NE(io.text.find("NOPE.TXT"), std::string::npos);
  // A problem: unlha sends it to standard error.
  EXPECT_EQ(io.problems, (lha::TextSpans{{0, io.text.size()}}));
}

}  // namespace
