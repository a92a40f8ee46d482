// The listing layout, byte for byte, and read back the way Sorvane reads it:
// the first "--" opens, two lines per entry, fields at fixed columns.
#include "lha/commands/listing.h"

#include <gtest/gtest.h>

#include <cstring>

#include "command_fixture.h"
#include "lha/archive/archive.h"
#include "lha/common/result.h"
#include "lha/sys/fs.h"

namespace {

// The method id is copied as exactly five characters with no terminator, so the caller must pass
// at least five. The default attribute 0x20 prints as "a--w"; a folder's 0x10 prints as "d--w",
// but is_dir has to be set separately.
lha::Entry make(const std::string& path, uint64_t original, uint64_t packed, const char* method,
                std::optional<uint16_t> crc, int64_t local_time, uint8_t attr = 0x20) {
  lha::Entry e;
  e.path = path;
  e.original_size = original;
  e.packed_size = packed;
  std::memcpy(e.method_id, method, 5);
  e.crc = crc;
  e.mtime = local_time;
  e.mtime_is_local = true;  // shown as it is: no time zone in the test
  e.dos_attr = attr;
  return e;
}

// Seconds since 1970 read as wall-clock time: 1262390400 is midnight on 2010-01-02, and the 11045
// seconds left over make 03:04:05.
constexpr int64_t k2010_01_02_030405 = 1262401445;
constexpr int64_t k1999_12_31_235958 = 946684798;

// Each entry brings a layout case of its own: an ordinary file, a folder without a CRC, an empty
// file that is hidden and read-only, a size too wide for its column, a name starting with '-' that
// also grew when packed, and a control byte in a name.
std::vector<lha::Entry> sample() {
  std::vector<lha::Entry> v;
  v.push_back(make("DOCS/README.TXT", 12345, 5678, "-lh5-", 0x1A2B, k2010_01_02_030405));
  v.push_back(make("DOCS", 0, 0, "-lhd-", std::nullopt, k1999_12_31_235958, 0x10));
  v.back().is_dir = true;
  v.push_back(make("EMPTY", 0, 0, "-lh0-", 0, k1999_12_31_235958, 0x23));
  v.push_back(make("BIG.BIN", 123456789012ull, 99999999, "-lh7-", 0xFFFF, k1999_12_31_235958));
  v.push_back(make("-dash.txt", 1, 100, "-lh0-", 0x0001, k1999_12_31_235958));
  v.push_back(make("x/\x1b[31mred", 10, 10, "-lh0-", 0x0BAD, k1999_12_31_235958));
  return v;
}

// The result points into the caller's vector, so that vector must outlive it. A push_back may move
// the entries, which is why the tests call this again after adding one.
std::vector<const lha::Entry*> pointers(const std::vector<lha::Entry>& v) {
  std::vector<const lha::Entry*> p;
  for (const auto& e : v) p.push_back(&e);
  return p;
}

const char kHead[] =
    "Name\n"
    "                Original    Packed  Ratio Date     Time     Attr Method CRC\n"
    "---------------------------------------------------------------------------\n";
const char kRule[] =
    "---------------------------------------------------------------------------\n";

// Sizes are cut down but ratios are rounded: 123456789012 bytes is 117737.57M and prints as
// 117737M, while 5678 of 12345 is 45.99% and prints as 46.0%. The packed total, 100005787, no
// longer fits eight digits and becomes 97661K. The folder counts among the 6 files, and the last
// line carries the newest date.
TEST(Listing, ByteExactLayout) {
  auto v = sample();
  std::string full;
  lha::append_listing(full, pointers(v), {true, false});
  EXPECT_EQ(full,
            std::string(kHead) +
                "DOCS/README.TXT\n"
                "                   12345      5678  46.0% 10-01-02 03:04:05 a--w -lh5- 1A2B\n"
                "DOCS/\n"
                "                       0         0 ****** 99-12-31 23:59:58 d--w -lhd- ****\n"
                "EMPTY\n"
                "                       0         0 ****** 99-12-31 23:59:58 ah-r -lh0- 0000\n"
                "BIG.BIN\n"
                "                 117737M  99999999   0.1% 99-12-31 23:59:58 a--w -lh7- FFFF\n"
                "./-dash.txt\n"
                "                       1       100 999.9% 99-12-31 23:59:58 a--w -lh0- 0001\n"
                "x/?[31mred\n"
                "                      10        10 100.0% 99-12-31 23:59:58 a--w -lh0- 0BAD\n" +
                kRule + "     6 files     117737M    97661K   0.1% 10-01-02 03:04:05\n");

  // Without -x1 only the file names.
  std::string names;
  // The folder part is dropped, but a folder entry keeps its closing slash and the control byte
  // still turns into '?'.
  lha::append_listing(names, pointers(v), {false, false});
  EXPECT_NE(names.find("\nREADME.TXT\n"), std::string::npos);
  EXPECT_NE(names.find("\n?[31mred\n"), std::string::npos);
  EXPECT_NE(names.find("\nDOCS/\n"), std::string::npos);
}

// With nothing to total, the original size is 0, so the ratio is stars rather than a division by
// zero, and the date and time columns are filled with blanks.
TEST(Listing, EmptyArchiveAndCountText) {
  std::string out;
  lha::append_listing(out, {}, {});
  EXPECT_EQ(out, std::string(kHead) + kRule +
                     "     0 files           0         0 ******                  \n");
  std::vector<lha::Entry> one = {make("A", 5, 5, "-lh0-", 1, 0)};
  // append_listing adds to the end of the string, so text left from the previous call could
  // satisfy the next search.
  out.clear();
  lha::append_listing(out, pointers(one), {});
  // The singular "file" is one letter shorter than "files", so one more blank follows it and the
  // size still ends in column 24.
  EXPECT_NE(out.find("\n     1 file            5 "), std::string::npos) << out;
}

TEST(Listing, AZeroStampIsNoDate) {
  // PMarc and some CP/M tools store zero words: no day at all, so blank
  // columns, and the totals take the newest dated entry.
  std::vector<lha::Entry> v = {make("NODATE.TXT", 1, 1, "-pm2-", 1, 0)};
  // make() marks the time as local; here the entry has to be a plain zero stamp without that mark.
  v[0].mtime_is_local = false;
  std::string out;
  lha::append_listing(out, pointers(v), {});
  EXPECT_NE(out.find("\n                       1         1 100.0%                   a--w -pm2- 0001\n"),
            std::string::npos) << out;
  // The blanks for the missing date and time stay at the end of the line, so a reader with fixed
  // columns still finds text there.
  EXPECT_NE(out.find("     1 file            1         1 100.0%                  \n"), std::string::npos) << out;
  v.push_back(make("DATED.TXT", 1, 1, "-lh0-", 1, k1999_12_31_235958));
  out.clear();
  lha::append_listing(out, pointers(v), {});
  EXPECT_NE(out.find("     2 files           2         2 100.0% 99-12-31 23:59:58\n"), std::string::npos) << out;
}

// A size wider than eight characters is divided by 1024, dropping the remainder, until the number
// and its unit letter fit. 10239999999 gives 9999999K, exactly eight characters; one byte more
// gives 10000000K, which is nine, so it goes on to 9765M. The largest 64-bit value would need
// eight digits in T and so ends in P.
TEST(Listing, CompactSizesKeepTheirColumns) {
  struct Case {
    uint64_t v;
    const char* text;
  } cases[] = {
      {0, "       0"},           {99999999, "99999999"},    {100000000, "  97656K"},
      {10239999999, "9999999K"}, {10240000000, "   9765M"}, {~0ull, "  16383P"},
  };
  for (const Case& c : cases) EXPECT_EQ(lha::format_size(c.v), c.text) << c.v;
  // The packed size comes first, the original second. An original size of 0 gives stars, and
  // anything too large for the column stops at 999.9%.
  EXPECT_EQ(lha::format_ratio(452, 1000), " 45.2%");
  EXPECT_EQ(lha::format_ratio(1000, 1000), "100.0%");
  EXPECT_EQ(lha::format_ratio(1, 0), "******");
  EXPECT_EQ(lha::format_ratio(~0ull, 1), "999.9%");
}

// Sorvane's reading of the text (its ParseListing), reduced to the fields.
struct Row {
  // Fields keep their padding, so comparing them checks the alignment as well as the value. In the
  // totals row, name holds the file count text.
  std::string name, original, packed, ratio, date, time;
};
// Takes a complete listing and does not check for a missing line. p always rests on the newline
// before the line being read, so field(17, 8) means columns 17 to 24 counted from 1. The last row
// returned is the totals.
std::vector<Row> program_reads(const std::string& text) {
  std::vector<Row> rows;
  size_t p = text.find('\n', text.find("--") + 1);
  auto field = [&](size_t at, size_t n) { return text.substr(p + at, n); };
  // A line starting with '-' is taken as the closing rule, so an entry name starting that way
  // would end the list early. The "./" put before such names prevents this.
  while (text[p + 1] != '-') {
    size_t e = text.find('\n', p + 1);
    Row r;
    r.name = text.substr(p + 1, e - p - 1);
    // From here the fields come from the detail line below the name.
    p = e;
    r.original = field(17, 8), r.packed = field(27, 8), r.ratio = field(36, 6);
    r.date = field(43, 8), r.time = field(52, 8);
    rows.push_back(r);
    p = text.find('\n', p + 1);
  }
  // Steps over the closing rule to reach the totals line.
  p = text.find('\n', p + 1);
  Row totals{field(3, 12), field(17, 8), field(27, 8), field(36, 6), field(43, 8), field(52, 8)};
  rows.push_back(totals);
  return rows;
}

TEST(Listing, ReadsBackAtTheProgramsColumns) {
  lha_test::TempDir t;
  // The second name both starts with and contains "--", so it would upset the search for either
  // rule if it were printed bare. The sizes add up to 13 + 1000 + 0 = 1013.
  std::vector<lha_test::FixtureEntry> fixture = {
      {.name = "DOCS/README.TXT", .data = "hello, world\n", .os = 'M'},
      {.name = "--tricky--.txt", .data = std::string(1000, 'a'), .os = 'M'},
      {.name = "EMPTY.DAT", .data = "", .os = 'M'},
  };
  lha_test::write_file(t.path() / "a.lzh", lha_test::build_lzh(fixture));
  lha::CommandOutput out = lha_test::run("l " + lha_test::u8(t.path() / "a.lzh") + " -x1");
  ASSERT_EQ(out.code, lha::kOk) << out.text;
  std::vector<Row> rows = program_reads(out.text);
  ASSERT_EQ(rows.size(), 4u) << out.text;
  EXPECT_EQ(rows[0].name, "DOCS/README.TXT");
  EXPECT_EQ(rows[0].original, "      13");
  EXPECT_EQ(rows[0].ratio, "100.0%");
  EXPECT_EQ(rows[1].name, "./--tricky--.txt");
  EXPECT_EQ(rows[1].packed, "    1000");
  EXPECT_EQ(rows[2].ratio, "******");
  EXPECT_EQ(rows[3].name, "   3 files  ");
  EXPECT_EQ(rows[3].original, "    1013");
  // The totals row is checked too, since its date and time share the entries' columns.
  for (const Row& r : rows) {
    EXPECT_EQ(r.date[2], '-');
    EXPECT_EQ(r.time[2], ':');
  }
}

// A pattern without a match sets the result code but does not suppress the listing of the others.
// "*.c" finds "B.C", so case is ignored.
TEST(Listing, NamesSelectAndMissesAreReported) {
  lha_test::TempDir t;
  lha_test::write_file(t.path() / "a.lzh",
                       lha_test::build_lzh({{.name = "A.TXT", .data = "a", .os = 'M'},
                                            {.name = "B.C", .data = "b", .os = 'M'}}));
  lha::CommandOutput out = lha_test::run("l " + lha_test::u8(t.path() / "a.lzh") + " *.c nope");
  EXPECT_EQ(out.code, lha::kErrNoMatch);
  EXPECT_EQ(out.text.find("A.TXT"), std::string::npos);
  EXPECT_NE(out.text.find("\nB.C\n"), std::string::npos);
  // This must come first: a failed find returns npos, the largest position, and the order check
  // below would then pass without the name being there.
  ASSERT_NE(out.text.find("nope"), std::string::npos);
  EXPECT_GT(out.text.find("nope"), out.text.find("1 file"));  // named after the listing
}

TEST(Listing, VerboseAddsDetailInTheSameColumns) {
  lha_test::TempDir t;
  lha_test::FixtureEntry link{.name = "ln", .data = "", .os = 'U'};
  link.link = "target.txt";
  lha_test::write_file(t.path() / "a.lzh",
                       lha_test::build_lzh({{.name = "d/f.txt", .data = "abc", .os = 'U'}, link}));
  lha::CommandOutput out = lha_test::run("v " + lha_test::u8(t.path() / "a.lzh"));
  ASSERT_EQ(out.code, lha::kOk) << out.text;
  // The system name and header level fill columns 1 to 15, which "l" leaves blank, so the size
  // still ends in column 24.
  EXPECT_NE(out.text.find("\nd/f.txt\n  Unix      lv2        3         3 100.0% "),
            std::string::npos)
      << out.text;
  EXPECT_NE(out.text.find("-rw-r--r--"), std::string::npos);
  EXPECT_NE(out.text.find(" -> target.txt"), std::string::npos);
  // Two entries and the totals: the added detail must not add lines, or the two-line reading would
  // slip.
  ASSERT_EQ(program_reads(out.text).size(), 3u);
}

// Column 16 stays blank in "v", before a size that fills all 8 of its
// columns, whatever the OS name.
TEST(Listing, VerboseKeepsABlankBeforeTheSize) {
  std::vector<lha::Entry> v;
  for (uint8_t os : {'w', 'W', 'm', 'H', 'U', '?'}) {
    // 5000000000 bytes is cut to 4882812K, which fills all eight columns and leaves no padding to
    // hide a missing blank.
    v.push_back(make("BIG.BIN", 5000000000ull, 99999999, "-lh7-", 0xFFFF, k1999_12_31_235958));
    v.back().os_id = os;
    v.back().level = 2;
  }
  std::string text;
  lha::append_listing(text, pointers(v), {.verbose = true});
  size_t p = text.find('\n', text.find("--") + 1);
  for (size_t i = 0; i < v.size(); ++i) {
    p = text.find('\n', p + 1);  // the end of the name line
    const std::string line = text.substr(p + 1, text.find('\n', p + 1) - p - 1);
    EXPECT_EQ(line.substr(12, 12), "lv2 4882812K") << line;  // columns 13-24
    p = text.find('\n', p + 1);
  }
  EXPECT_NE(text.find("  Windows95 lv2 4882812K"), std::string::npos) << text;
  EXPECT_NE(text.find("  Macintosh lv2 4882812K"), std::string::npos) << text;
}

// A comment is header text: shown last, control bytes as '?' like names.
TEST(Listing, VerboseEndsWithTheComment) {
  std::vector<lha::Entry> v = {make("HELLO.TXT", 128, 22, "-pm2-", 0x9784, k1999_12_31_235958)};
  v[0].comment = "a memo\x1b[2J";
  std::string text;
  lha::append_listing(text, pointers(v), {.verbose = true});
  EXPECT_NE(text.find(" -pm2- 9784 : a memo?[2J\n"), std::string::npos) << text;
  text.clear();
  // The same entry without verbose, to show that the comment appears only there.
  lha::append_listing(text, pointers(v), {.full_paths = true});
  EXPECT_EQ(text.find("memo"), std::string::npos);
}

}  // namespace

// A listing of every entry is printed as the archive is walked, in pieces
// where the caller takes the text so, and is the same text, byte for byte,
// as the listing of the archive read whole. Here the first non-ASCII name
// could be Shift-JIS or EUC-JP and only a later one decides (EUC-JP): those
// entries wait for the walk's end.
TEST(Listing, AsWalkedIsTheListingOfTheWholeArchive) {
  std::vector<lha_test::FixtureEntry> entries;
  for (int i = 0; i < 1200; ++i) {
    std::string n = std::to_string(10000 + i);
    // The name changes from ASCII to the undecided bytes halfway, so the walk meets 600 plain
    // names first. Data lengths run from 0 to 4, which brings in empty files, and the times are an
    // hour apart so the dates differ.
    entries.push_back({.name = (i < 600 ? "d/ascii" : "d/\xE0\xA1") + n + ".txt",
                       .data = n.substr(0, i % 5),
                       .mtime = 1262304000u + 3600u * static_cast<uint32_t>(i)});
  }
  entries.push_back({.name = "\xA4\xA2.txt", .data = "a"});  // Shift-JIS would not read it
  lha_test::TempDir t;
  const std::string arc = t.base() + "many.lzh";
  lha_test::write_file(lha_test::from_u8(arc), lha_test::build_lzh(entries));

  auto f = lha::fs::open_read(arc);
  lha::Archive whole = lha::read_archive(*f);
  // If the archive settled on another charset, the comparison below would no longer exercise the
  // names that have to wait.
  ASSERT_EQ(whole.charset, lha::Charset::kEucJp);
  std::vector<const lha::Entry*> all;
  for (const lha::Entry& e : whole.entries) all.push_back(&e);
  for (const char* line : {"l -x1 ", "v ", "l "}) {
    SCOPED_TRACE(line);
    std::string want;
    // The options are read off the command itself. For "v " and "l ", index 2 is the terminating
    // zero, so it is in bounds and not '-'.
    lha::append_listing(want, all, {.full_paths = line[2] == '-', .verbose = line[0] == 'v'});
    std::vector<std::string> pieces;
    lha::CommandContext ctx;
    ctx.text_out = [&](std::string_view s, bool problem) {
      EXPECT_FALSE(problem) << s;
      // Copied into a string of its own, because a string_view does not own its text.
      pieces.emplace_back(s);
    };
    // The parentheses build a std::string first; adding the two plain character pointers would not
    // compile.
    lha::CommandOutput out = lha::run_command(line + ("\"" + arc + "\""), ctx);
    EXPECT_EQ(out.code, lha::kOk) << out.text;
    std::string got;
    for (const std::string& p : pieces) {
      // Pieces must end on a whole line, so a caller can show each one as it arrives.
      EXPECT_EQ(p.back(), '\n');
      got += p;
    }
    // Without this, a run that returned everything in out.text and never called text_out would
    // pass too.
    EXPECT_FALSE(pieces.empty());
    // What was not handed to text_out is left in out.text and belongs after the pieces.
    EXPECT_EQ(got + out.text, want);
  }
}
