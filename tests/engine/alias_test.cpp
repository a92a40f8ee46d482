// The shortened names the program shows, recomputed on our side: one
// listing's names in order, each through BaseName, FitName and the 12-byte
// row cut (CP932 bytes throughout).
#include <gtest/gtest.h>

#include "lha/commands/alias.h"

namespace {

// Runs one listing's names through FitName in order, with one counter.
std::vector<std::string> fit_all(const std::vector<std::string>& names) {
  lha::PrefixCounter counter;
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back(lha::fit_name_cp932(n, counter));
  return out;
}

const std::string kDbcs = "\x82\xA0";  // one double-byte character (2 columns)

std::string dbcs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kDbcs;
  return s;
}

TEST(FitName, OneListing) {
  struct Case {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"README.TXT", "ABCDEFGH.HTML"}, {"README.TXT", "ABCDEFGH.HTML"}},
      {{"ABCDEF" + kDbcs}, {"ABCDEF" + kDbcs}},  // 8 columns: unchanged
      {{"ABCDEFGHIJ.TXT", "ABCDEFGXYZ"}, {"ABCDEF~1.TXT", "ABCDEF~2"}},
      // Prefixes are the first 7 columns, although only 6 are shown.
      {{"ABCDEFGHIJ.TXT", "ABCDEFXYZW.TXT"}, {"ABCDEF~1.TXT", "ABCDEF~1.TXT"}},
      {{"A.B.C", "ABCDEFGHIJ."}, {"A.B.C", "ABCDEF~1"}},
      {{"abcdefghij.txt", "ABCDEFGHIJ.TXT"}, {"abcdef~1.txt", "ABCDEF~1.TXT"}},
      // Five double-byte characters: k = 4 (8 columns), three kept.
      {{dbcs(5)}, {dbcs(3) + "~1"}},
      {{dbcs(8) + ".TXT"}, {dbcs(3) + "~1.TXT"}},
      {{"LONGFILENAME.TXT", "LONGFILEBACKUP.TXT"}, {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_all(c.in), c.out);

  // The tenth name with one prefix takes one more digit.
  std::vector<std::string> ten(10, "ABCDEFGHIJ");
  EXPECT_EQ(fit_all(ten).back(), "ABCDE~10");
}

TEST(RowName, FirstTwelveBytesTrimmed) {
  EXPECT_EQ(lha::base_name_cp932("A/B/C.TXT"), "C.TXT");
  EXPECT_EQ(lha::base_name_cp932("C.TXT"), "C.TXT");
  EXPECT_EQ(lha::base_name_cp932("DOCS/"), "");
  EXPECT_EQ(lha::row_name_cp932("README.TXT"), "README.TXT");
  EXPECT_EQ(lha::row_name_cp932("ABCDEFGH.HTML"), "ABCDEFGH.HTM");
  EXPECT_EQ(lha::row_name_cp932(" X "), "X");
  // The cut counts bytes: a lead byte at byte 12 stays, alone.
  EXPECT_EQ(lha::row_name_cp932("ABCDEFGHIJK" + kDbcs), "ABCDEFGHIJK\x82");
}

TEST(EntryAliases, FromTheListedNames) {
  std::vector<lha::Entry> es(4);
  es[0].path = "DOCS/README.TXT";
  es[1].path = "DOCS";
  es[1].is_dir = true;
  es[2].path = "SRC/LONGFILENAME.TXT";
  es[3].path = "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82.TXT";  // あ x5
  EXPECT_EQ(lha::entry_aliases(es),
            (std::vector<std::string>{"README.TXT", "", "LONGFI~1.TXT",
                                      "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82~1.TXT"}));
}

}  // namespace
