// Lenw, BaseName and FitName with its prefix numbering. Shift-JIS in \x form:
// "あ" 82 A0, "い" 82 A2, half-width "ｱ" B1.
#include <gtest/gtest.h>

#include "archiver/names.h"

namespace sorvane {
namespace {

#define A "\x82\xA0"  // あ, two columns

TEST(Names, LenwCountsColumns) {
  struct Case { std::string s; int width; };
  for (const Case& c : std::vector<Case>{
           {"ABC", 3}, {A A, 4}, {"", 0}, {"\xB1\xB2\xB3", 3}, {"A" A "B", 4}}) {
    EXPECT_EQ(Lenw(c.s), c.width) << c.s;
  }
}

TEST(Names, BaseNameDropsFolders) {
  struct Case { std::string s, base; };
  for (const Case& c : std::vector<Case>{
           {"A/B/C.TXT", "C.TXT"}, {"C.TXT", "C.TXT"}, {"DOCS/", ""}, {"", ""},
           {"/ROOT.TXT", "ROOT.TXT"}}) {
    EXPECT_EQ(BaseName(c.s), c.base) << c.s;
  }
}

// Each case is one listing: the names in order and what each shows as.
TEST(Names, FitNameShortensAndNumbers) {
  struct Case { std::vector<std::pair<std::string, std::string>> seq; };
  std::vector<std::pair<std::string, std::string>> ten;
  for (int i = 0; i < 10; ++i) {
    ten.push_back({"ABCDEFG" + std::to_string(100 + i),
                   i < 9 ? "ABCDEF~" + std::to_string(i + 1) : "ABCDE~10"});
  }
  std::vector<Case> cases = {
      {{{"README.TXT", "README.TXT"}}},
      {{{"ABCDEFGH.HTML", "ABCDEFGH.HTML"}}},  // base of 8: kept, extension whole
      {{{"ABCDEF" A, "ABCDEF" A}}},            // 8 columns with a double-byte one
      {{{"ABCDEFGHIJ.TXT", "ABCDEF~1.TXT"}, {"ABCDEFGXYZ", "ABCDEF~2"}}},
      {{{"ABCDEFGHIJ.TXT", "ABCDEF~1.TXT"}, {"ABCDEFXYZW.TXT", "ABCDEF~1.TXT"}}},
      {ten},
      {{{A A A A A, A A A "~1"}}},             // k = 4 characters, 8 columns
      {{{A A A A A A A A ".TXT", A A A "~1.TXT"}}},
      {{{"ABCDEF" A "XY", "ABCDEF~1"}}},       // the 7th character reaches 8 columns
      {{{"A.B.C", "A.B.C"}}},
      {{{"ABCDEFGHIJ.", "ABCDEF~1"}}},         // empty extension: no dot
      {{{"abcdefghij.txt", "abcdef~1.txt"}, {"ABCDEFGHIJ.TXT", "ABCDEF~1.TXT"}}},
      {{{"LONG.NAME.WITH.DOTS", "LONG.NAME.WITH.DOTS"}}},
  };
  for (const Case& c : cases) {
    PrefixTable t;
    for (const auto& [name, shown] : c.seq) EXPECT_EQ(FitName(name, t), shown) << name;
  }
}

TEST(Names, PrefixTableKeepsOrderAndCounts) {
  PrefixTable t;
  EXPECT_EQ(t.Count("ABCDEFG"), 1);
  EXPECT_EQ(t.Count("abcdefg"), 1);
  EXPECT_EQ(t.Count("ABCDEFG"), 2);
  EXPECT_EQ(t.NamePrefixes, (std::vector<std::string>{"ABCDEFG", "abcdefg"}));
  EXPECT_EQ(t.PrefixCounts, (std::vector<int>{2, 1}));
  t.Clear();
  EXPECT_EQ(t.Count("ABCDEFG"), 1);
  EXPECT_EQ(t.NamePrefixes.size(), 1u);
}

TEST(Names, CountWiderThanThePrefixKeepsNoCharacters) {
  PrefixTable t;
  std::string shown;
  for (int i = 0; i < 10000; ++i) shown = FitName(A A A A "X.TXT", t);
  EXPECT_EQ(shown, "~10000.TXT");
}

}  // namespace
}  // namespace sorvane
