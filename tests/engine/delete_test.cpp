// "d": the names select entries as extraction does; the entries left are
// copied byte for byte in their order; a name that selects nothing is an
// error, and when nothing at all matches, or a Cancel or damage stops the
// command, the archive is not touched.
#include <gtest/gtest.h>

#include "lha/common/result.h"
#include "write_fixture.h"

namespace {

using lha_test::FixtureEntry;
using lha_test::TempDir;
using write_test::q;
namespace sfs = std::filesystem;

std::vector<FixtureEntry> sample() {
  return {{.name = "a.txt", .data = "a"},       {.name = "b.txt", .data = "bb"},
          {.name = "dir", .dir = true},         {.name = "dir/c.txt", .data = "ccc"},
          {.name = "dir/d.bin", .data = "dddd"}, {.name = "E.TXT", .data = "eeeee", .os = 'M'}};
}

std::vector<std::string> paths(const lha::Archive& a) {
  std::vector<std::string> out;
  for (const auto& e : a.entries) out.push_back(e.path);
  return out;
}

TEST(Delete, NamesSelectLikeExtraction) {
  struct Case {
    std::vector<std::string> names;
    int code;
    std::vector<std::string> left;
  } cases[] = {
      {{"b.txt"}, lha::kOk, {"a.txt", "dir", "dir/c.txt", "dir/d.bin", "E.TXT"}},
      {{"*.txt"}, lha::kOk, {"dir", "dir/d.bin"}},  // folderless patterns match file names anywhere
      {{"dir/"}, lha::kOk, {"a.txt", "b.txt", "E.TXT"}},  // a folder with what is in it
      {{"e.txt"}, lha::kOk, {"a.txt", "b.txt", "dir", "dir/c.txt", "dir/d.bin"}},  // DOS entry: no case
      {{"a.txt", "nothing"}, lha::kErrNoMatch, {"b.txt", "dir", "dir/c.txt", "dir/d.bin", "E.TXT"}},
      {{"*.*"}, lha::kOk, {}},
  };
  for (const Case& c : cases) {
    std::string names;
    for (const auto& n : c.names) names += " " + n;
    SCOPED_TRACE(names);
    TempDir t;
    sfs::path arc = t.path() / "arc.lzh";
    lha_test::write_file(arc, lha_test::build_lzh(sample()));
    lha::Archive before = write_test::read(arc);
    std::string old_bytes = lha_test::read_file(arc);
    // The program always passes a folder; it need not exist.
    auto r = lha_test::run("d " + q(arc) + " " + q(t.path() / "no" / "such") + "/" + names);
    EXPECT_EQ(r.code, c.code) << r.text;
    lha::Archive after = write_test::read(arc);
    EXPECT_EQ(paths(after), c.left);
    std::string new_bytes = lha_test::read_file(arc);
    for (const lha::Entry& n : after.entries)
      for (const lha::Entry& o : before.entries)
        if (o.path == n.path) {
          uint64_t len = o.data_offset + o.packed_size - o.header_offset;
          EXPECT_EQ(new_bytes.substr(n.header_offset, len), old_bytes.substr(o.header_offset, len)) << n.path;
        }
  }
}

TEST(Delete, LeavesTheArchiveAloneWhenItCannotDoItAll) {
  TempDir t;
  sfs::path arc = t.path() / "arc.lzh", cut = t.path() / "cut.lzh";
  lha_test::write_file(arc, lha_test::build_lzh(sample()));
  std::string whole = lha_test::read_file(arc);
  lha_test::write_file(cut, whole.substr(0, whole.size() - 3));  // inside E.TXT's data
  struct Case {
    const char* what;
    sfs::path archive;
    std::string names;
    int code;
  } cases[] = {
      {"no match", arc, "zzz yyy", lha::kErrNoMatch},
      {"no names", arc, "", lha::kErrUsage},
      {"damaged", cut, "a.txt", lha::kErrDamaged},
      {"missing archive", t.path() / "none.lzh", "a.txt", lha::kErrOpenArchive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string before = sfs::exists(c.archive) ? lha_test::read_file(c.archive) : "";
    auto listing = write_test::names_in(t.path());
    auto r = lha_test::run("d " + q(c.archive) + " " + q(t.path()) + "/ " + c.names);
    EXPECT_EQ(r.code, c.code) << r.text;
    if (sfs::exists(c.archive)) {
      EXPECT_EQ(lha_test::read_file(c.archive), before);
    }
    EXPECT_EQ(write_test::names_in(t.path()), listing);
  }
  for (int allow : {0, 1}) {
    write_test::CountingProgress p(allow);
    EXPECT_EQ(write_test::run_with("d " + q(arc) + " " + q(t.path()) + "/ a.txt", &p), lha::kErrCancelled);
    EXPECT_EQ(lha_test::read_file(arc), whole);
  }
}

}  // namespace
