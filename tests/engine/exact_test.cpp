// --exact: every name is one entry's whole stored path, taken literally, or
// that path as the caller's charset rendered it in the listing. Whatever the
// names, a command acts on exactly the entries they stand for, or on none.
#include <gtest/gtest.h>

#include "lha/common/result.h"
#include "lha/format/text.h"
#include "write_fixture.h"

namespace {

using lha_test::FixtureEntry;
using lha_test::TempDir;
using write_test::q;
namespace sfs = std::filesystem;

// Names that the default rules would mix up: one file name in two folders,
// tilde look-alikes, wildcard characters, a duplicate, DOS case folding, a
// folder, a leading '-', a control character rendered as '?'.
std::vector<FixtureEntry> mixed() {
  return {{.name = "README.TXT", .data = "root"},
          {.name = "DOCS/README.TXT", .data = "docs"},
          {.name = "LONGFILEAAA.TXT", .data = "a"},
          {.name = "LONGFILEBBB.TXT", .data = "b"},
          {.name = "LONGFILECCC.TXT", .data = "c"},
          {.name = "a?b.txt", .data = "q"},
          {.name = "a*b.txt", .data = "s"},
          {.name = "[x].txt", .data = "k"},
          {.name = "dup.txt", .data = "1"},
          {.name = "dup.txt", .data = "2"},
          {.name = "CASE.TXT", .data = "c", .os = 'M'},
          {.name = "dir", .dir = true},
          {.name = "dir/in.txt", .data = "i"},
          {.name = "-dash.txt", .data = "d"},
          {.name = "c\x01.txt", .data = "x"},
          {.name = "c?.txt", .data = "y"}};
}

// A UTF-8 archive whose Hangul names CP932 cannot show: both list as "??.txt".
std::vector<FixtureEntry> hangul(bool two) {
  std::vector<FixtureEntry> v = {{.name = "\xED\x95\x9C\xEA\xB5\xAD.txt", .data = "ko"},  // 한국
                                 {.name = "ab.txt", .data = "ab"}};
  if (two) v.push_back({.name = "\xED\x95\x9C\xEA\xB8\x80.txt", .data = "kr"});  // 한글
  return v;
}

std::vector<std::string> paths(const lha::Archive& a) {
  std::vector<std::string> out;
  for (const auto& e : a.entries) out.push_back(e.path);
  return out;
}

// Runs the line in the given charset (the DLL's is CP932).
lha::CommandOutput run_in(lha::Charset cs, const std::string& utf8_line) {
  lha::CommandContext ctx;
  ctx.io_charset = cs;
  return lha::run_command(cs == lha::Charset::kUtf8 ? utf8_line : lha::from_utf8(utf8_line, cs), ctx);
}

TEST(Exact, DeleteRemovesExactlyTheNamedEntries) {
  constexpr auto kUtf8 = lha::Charset::kUtf8, kCp932 = lha::Charset::kCp932;
  struct Case {
    std::vector<FixtureEntry> archive;
    lha::Charset cs;
    std::vector<std::string> names;
    int code;
    std::vector<size_t> removed;  // indexes into archive
  } cases[] = {
      {mixed(), kUtf8, {"README.TXT"}, lha::kOk, {0}},
      {mixed(), kUtf8, {"DOCS/README.TXT"}, lha::kOk, {1}},
      {mixed(), kCp932, {"DOCS/README.TXT"}, lha::kOk, {1}},
      {mixed(), kUtf8, {"LONGFILEAAA.TXT", "LONGFILEBBB.TXT"}, lha::kOk, {2, 3}},
      {mixed(), kUtf8, {"LONGFI~1.TXT"}, lha::kErrNoMatch, {}},  // no shown names
      {mixed(), kUtf8, {"a?b.txt"}, lha::kOk, {5}},               // no wildcards
      {mixed(), kUtf8, {"a*b.txt"}, lha::kOk, {6}},
      {mixed(), kUtf8, {"[x].txt"}, lha::kOk, {7}},
      {mixed(), kUtf8, {"*.*"}, lha::kErrNoMatch, {}},
      {mixed(), kUtf8, {"dup.txt"}, lha::kErrAmbiguous, {}},  // never both
      {mixed(), kUtf8, {"case.txt"}, lha::kErrNoMatch, {}},   // case as stored
      {mixed(), kUtf8, {"CASE.TXT"}, lha::kOk, {10}},
      {mixed(), kUtf8, {"dir"}, lha::kOk, {11}},   // the folder entry, not its contents
      {mixed(), kUtf8, {"dir/"}, lha::kOk, {11}},
      {mixed(), kUtf8, {"-dash.txt"}, lha::kOk, {13}},
      {mixed(), kUtf8, {"./-dash.txt"}, lha::kOk, {13}},  // as the listing shows it
      {mixed(), kUtf8, {"c?.txt"}, lha::kErrAmbiguous, {}},  // "c\x01.txt" lists as that too
      {mixed(), kUtf8, {"README.TXT", "nothing"}, lha::kErrNoMatch, {}},  // all or nothing
      {mixed(), kUtf8, {"README.TXT", "dup.txt"}, lha::kErrAmbiguous, {}},
      {hangul(false), kCp932, {"??.txt"}, lha::kOk, {0}},  // found through its rendering
      {hangul(false), kUtf8, {"??.txt"}, lha::kErrNoMatch, {}},
      {hangul(false), kUtf8, {"\xED\x95\x9C\xEA\xB5\xAD.txt"}, lha::kOk, {0}},
      {hangul(true), kCp932, {"??.txt"}, lha::kErrAmbiguous, {}},
  };
  for (const Case& c : cases) {
    std::string names;
    for (const auto& n : c.names) names += " \"" + n + "\"";  // a path would take the ANSI code page
    SCOPED_TRACE((c.cs == kCp932 ? "cp932:" : "utf8:") + names);
    TempDir t;
    sfs::path arc = t.path() / "arc.lzh";
    lha_test::write_file(arc, lha_test::build_lzh(c.archive));
    std::vector<std::string> want = paths(write_test::read(arc));
    for (size_t k = c.removed.size(); k-- > 0;) want.erase(want.begin() + c.removed[k]);
    std::string before = lha_test::read_file(arc);

    auto r = run_in(c.cs, "d --exact " + q(arc) + " " + q(t.path() / "x") + "/" + names);
    EXPECT_EQ(r.code, c.code) << r.text;
    EXPECT_EQ(paths(write_test::read(arc)), want);
    if (c.removed.empty()) {
      EXPECT_EQ(lha_test::read_file(arc), before);
    }
  }
}

TEST(Exact, ExtractWritesOnlyTheNamedEntry) {
  TempDir t;
  sfs::path arc = t.path() / "arc.lzh";
  lha_test::write_file(arc, lha_test::build_lzh(mixed()));
  struct Case {
    const char* line;  // after the archive and the base folder
    int code;
    std::map<std::string, std::string> files;  // what the base folder then holds
  } cases[] = {
      {"x -c --exact @ DOCS/README.TXT", lha::kOk, {{"DOCS/README.TXT", "docs"}}},
      {"e -c --exact @ DOCS/README.TXT", lha::kOk, {{"README.TXT", "docs"}}},
      {"e -c --exact @ README.TXT", lha::kOk, {{"README.TXT", "root"}}},
      {"x -c --exact @ LONGFILEBBB.TXT", lha::kOk, {{"LONGFILEBBB.TXT", "b"}}},
      {"x -c --exact @ dup.txt", lha::kErrAmbiguous, {}},
      {"x -c --exact @ README.TXT nothing", lha::kErrNoMatch, {}},  // not even the folder made
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    sfs::path out = t.path() / "out";
    sfs::remove_all(out);
    std::string line = c.line;
    line.replace(line.find('@'), 1, q(arc) + " " + q(out) + "/");
    auto r = lha_test::run(line);
    EXPECT_EQ(r.code, c.code) << r.text;
    std::map<std::string, std::string> got;
    if (sfs::exists(out)) {
      for (const auto& [path, item] : lha_test::scan_tree(out))
        if (item.kind == 'f') got[path] = lha_test::read_file(out / lha_test::from_u8(path));
    }
    EXPECT_EQ(got, c.files);
    EXPECT_EQ(sfs::exists(out), !c.files.empty());
  }
}

TEST(Exact, IsForNamedEntriesOnly) {
  TempDir t;
  sfs::path arc = t.path() / "arc.lzh";
  lha_test::write_file(arc, lha_test::build_lzh(mixed()));
  for (const char* cmd : {"a --exact @ f", "s --exact @", "x --exact @", "d --exact @"}) {
    SCOPED_TRACE(cmd);
    std::string line = cmd;
    line.replace(line.find('@'), 1, q(arc) + " " + q(t.path()) + "/");
    EXPECT_EQ(lha_test::run(line).code, lha::kErrUsage);
  }
  auto l = lha_test::run("l --exact " + q(arc) + " " + q("DOCS/README.TXT") + " -x1");
  EXPECT_EQ(l.code, lha::kOk) << l.text;
  EXPECT_NE(l.text.find("\nDOCS/README.TXT\n"), std::string::npos) << l.text;
  EXPECT_EQ(l.text.find("\nREADME.TXT\n"), std::string::npos) << l.text;
}

}  // namespace
