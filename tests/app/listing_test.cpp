// The listing parser: rows byte-exact, the totals row, and text that is
// broken or cut.
#include <gtest/gtest.h>

#include "archiver/listing.h"
#include "fakes/listing_text.h"

namespace sorvane {
namespace {

using fakes::Entry;
using fakes::ListingText;

#define A "\x82\xA0"  // あ

std::vector<std::string> Rows(const std::string& text) {
  PrefixTable t;
  return ParseListingText(text, t).rows;
}

TEST(Listing, RowIsSixtyThreeBytesOnTheHeaderColumns) {
  PrefixTable t;
  Listing l = ParseListingText(
      ListingText({{"DOCS/README.TXT", "   12345", "        ", " 45.9%", "97-12-01", "12:34:56"},
                   {"MAIN.C", "1234567", "0"}}),
      t);
  ASSERT_EQ(l.rows.size(), 3u);
  EXPECT_EQ(l.rows[0],
            "README.TXT  "
            "       12,345"
            "            0"
            "  45.9%"
            " 97-12-01"
            " 12:34:56");
  EXPECT_EQ(l.rows[1], "MAIN.C          1,234,567            0  45.9% 97-12-01 12:34:56");
  EXPECT_EQ(l.rows[2],
            " 3 files    "  // columns 3-14 of the totals line
            "        3,702"
            "        1,701"
            "  45.9% 97-12-01 12:34:56");
  for (const std::string& r : l.rows) EXPECT_EQ(r.size(), 63u);
  EXPECT_EQ(l.names, (std::vector<std::string>{"DOCS/README.TXT", "MAIN.C"}));
}

TEST(Listing, NameFieldIsTwelveBytesOfTheFittedName) {
  struct Case { std::string stored, field; };
  std::vector<Case> cases = {
      {"DOCS/README.TXT", "README.TXT  "},
      {"DOCS/", "            "},
      {"LONGFILENAME.TXT", "LONGFI~1.TXT"},
      {"LONGFILEBACKUP.TXT", "LONGFI~2.TXT"},  // same listing: numbered on
      {"ABCDEFGH.HTML", "ABCDEFGH.HTM"},
      {A A A A A A A A ".TXT", A A A "~1.TXT"},
      {"ABCD." A A A A, "ABCD." A A A "\x82"},  // cut inside a character keeps its first byte
      {"sub/dir/main.c", "main.c      "},
      {"CRLF.TXT\r", "CRLF.TXT    "},
  };
  std::vector<Entry> entries;
  for (const Case& c : cases) entries.push_back({c.stored});
  PrefixTable t;
  Listing l = ParseListingText(ListingText(entries), t);
  ASSERT_EQ(l.rows.size(), cases.size() + 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(l.rows[i].substr(0, 12), cases[i].field) << cases[i].stored;
  }
  EXPECT_EQ(l.names.front(), "DOCS/README.TXT");
  EXPECT_EQ(l.names.back(), "CRLF.TXT");  // the carriage return is not part of the name
}

TEST(Listing, SizeFields) {
  struct Case { std::string field, shown; };
  for (const Case& c : std::vector<Case>{
           {"   12345", "12,345"}, {"        ", "0"}, {"0", "0"}, {"999", "999"},
           {"1000", "1,000"}, {"99999999", "99,999,999"}, {" 1 2 3 4", "1,234"},
           {"12abc", "12"}, {"abc", "0"}, {"12.7", "13"}, {"-1500", "-1,500"}}) {
    EXPECT_EQ(FormatCount(c.field), c.shown) << c.field;
  }
}

TEST(Listing, EntryLineStartingWithDashIsTakenForTheClosingLine) {
  std::vector<std::string> rows = Rows(ListingText({{"A.TXT"}, {"-DASH.TXT"}, {"B.TXT"}}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 12), "A.TXT       ");
  // The totals come from the line after it: the dashed entry's second line.
  EXPECT_EQ(rows[1].substr(0, 12), "   -lh5- 8F2");
}

TEST(Listing, BrokenOrCutTextKeepsTheWholeEntriesOnly) {
  std::string full = ListingText({{"A.TXT"}, {"B.TXT"}});
  size_t closing = full.find("\n---", full.find("B.TXT")) + 1;
  size_t b_second = full.find('\n', full.find("B.TXT")) + 1;
  struct Case { const char* what; std::string text; size_t rows; bool totals; };
  for (const Case& c : std::vector<Case>{
           {"empty", "", 0, false},
           {"an error text", "cannot open C:\\A.LZH\n", 0, false},
           {"dashes without a line feed", "-----", 0, false},
           {"cut in the first name", full.substr(0, full.find("A.TXT") + 3), 0, false},
           {"second line missing", full.substr(0, b_second), 1, false},
           {"second line cut", full.substr(0, b_second + 20), 1, false},
           {"no closing line", full.substr(0, closing), 2, false},
           {"no totals line", full.substr(0, full.find('\n', closing) + 1), 2, false},
           {"whole", full, 3, true},
           {"no entries", ListingText({}), 1, true},
       }) {
    std::vector<std::string> rows = Rows(c.text);
    ASSERT_EQ(rows.size(), c.rows) << c.what;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (c.totals && i + 1 == rows.size()) {
        EXPECT_EQ(rows[i].substr(0, 12), " 3 files    ") << c.what;
      } else {
        EXPECT_EQ(rows[i].substr(0, 12), i == 0 ? "A.TXT       " : "B.TXT       ") << c.what;
      }
    }
  }
}

TEST(Listing, TextEndsAtTheFirstNul) {
  std::string area = ListingText({{"A.TXT"}});
  area += '\0';
  area += "stale " + ListingText({{"OLD.TXT"}, {"OLDER.TXT"}});
  EXPECT_EQ(Rows(OutputText(area)).size(), 2u);
  EXPECT_EQ(OutputText(std::string(20, ' ')), std::string(20, ' '));
}

TEST(Listing, TenThousandEntriesOneWalk) {
  std::vector<Entry> entries;
  for (int i = 0; i < 10000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "DIR/%s%05d.TXT", i % 2 ? "LONGNAME" : "F", i);
    entries.push_back({name});
  }
  PrefixTable t;
  Listing l = ParseListingText(ListingText(entries), t);
  ASSERT_EQ(l.rows.size(), 10001u);
  ASSERT_EQ(l.names.size(), 10000u);
  EXPECT_EQ(l.rows[0].substr(0, 12), "F00000.TXT  ");
  EXPECT_EQ(l.rows[1].substr(0, 12), "LONGNA~1.TXT");
  EXPECT_EQ(l.rows[9999].substr(0, 12), "LON~5000.TXT");
  EXPECT_EQ(l.names[9999], "DIR/LONGNAME09999.TXT");
  EXPECT_EQ(t.NamePrefixes.size(), 1u);
}

TEST(Listing, RowEntryNameTrimsTheNameField) {
  struct Case { std::string row, name; };
  for (const Case& c : std::vector<Case>{
           {"README.TXT   rest", "README.TXT"}, {"            x", ""}, {"  A B       ", "A B"},
           {"LONGFI~1.TXT 1", "LONGFI~1.TXT"}, {"AB", "AB"}}) {
    EXPECT_EQ(RowEntryName(c.row), c.name) << c.row;
  }
}

}  // namespace
}  // namespace sorvane
