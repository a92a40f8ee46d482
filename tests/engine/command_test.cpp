// The command line: tokens, switches, archive / base folder / names, and the
// interpreter around the commands (charset of the line, pieces of a path
// with blanks glued back, errors turned into codes and messages).
#include "lha/commands/command.h"

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "lha/common/result.h"
#include "lha/format/text.h"
#include "lha/sys/fs.h"

namespace {

using lha_test::TempDir;

// Lets one table row serve every platform: where the separator is '/', "D:\OUT\" becomes
// "D:/OUT/", elsewhere the text stays as it is. The table wraps only expected bases in it, because
// the archive token must come back with its backslashes untouched.
std::string native(std::string s) {
  if (lha::fs::separator() == '/')
    for (char& c : s)
      if (c == '\\') c = '/';
  return s;
}

// What parse_command must return for one line. Switches are listed in the order typed, without the
// dash and in lower case.
struct ParseCase {
  const char* line;
  char command;
  std::vector<std::string> switches;
  std::string archive, base;
  std::vector<std::string> names;
};

TEST(ParseCommand, SplitsTheLine) {
  // A trailing separator is what makes the token after the archive a base folder: "out/" is one,
  // while "name" and "f1" are names. Some bare switches gain a value, so "-X" gives "x1" and "-M"
  // gives "m1", but "-c", "-n" and "-z" stay bare.
  const ParseCase cases[] = {
      {"l arc.lzh", 'l', {}, "arc.lzh", "", {}},
      {"l C:\\ARC\\A.LZH -x1", 'l', {"x1"}, "C:\\ARC\\A.LZH", "", {}},
      {"x -c C:\\A\\ARC.LZH D:\\OUT\\ README.TXT",
       'x',
       {"c"},
       "C:\\A\\ARC.LZH",
       native("D:\\OUT\\"),
       {"README.TXT"}},
      {"x -c a.lzh C:\\ *.*", 'x', {"c"}, "a.lzh", native("C:\\"), {"*.*"}},
      {"e -m2 a.lzh out/ x.txt", 'e', {"m2"}, "a.lzh", "out/", {"x.txt"}},
      {"x a.lzh \"D:\\MY OUT\\\" \"a b.txt\" c",
       'x',
       {},
       "a.lzh",
       native("D:\\MY OUT\\"),
       {"a b.txt", "c"}},
      {"x a.lzh -c -m2 -n name", 'x', {"c", "m2", "n"}, "a.lzh", "", {"name"}},
      {"s arc.lzh D:\\OUT\\ -jw2", 's', {"jw2"}, "arc.lzh", native("D:\\OUT\\"), {}},
      {"a -h2 -o7 -z -e1 arc.lzh f1 f2", 'a', {"h2", "o7", "z", "e1"}, "arc.lzh", "", {"f1", "f2"}},
      // Quotes toggle anywhere in a token; a quoted token is never a switch.
      {"l a\"b c\"d", 'l', {}, "ab cd", "", {}},
      {"l \"-x1\"", 'l', {}, "-x1", "", {}},
      {"  X\tARC.LZH   -X  ", 'x', {"x1"}, "ARC.LZH", "", {}},
      {"t a.lzh -M", 't', {"m1"}, "a.lzh", "", {}},
      {"d a.lzh \\ OLD.TXT", 'd', {}, "a.lzh", native("\\"), {"OLD.TXT"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.line);
    lha::ParsedCommand p = lha::parse_command(c.line);
    EXPECT_EQ(p.command, c.command);
    EXPECT_EQ(p.switches, c.switches);
    EXPECT_EQ(p.archive, c.archive);
    EXPECT_EQ(p.base, c.base);
    EXPECT_EQ(p.names, c.names);
  }
}

TEST(ParseCommand, RefusesBadLines) {
  // In order: nothing to parse, an unknown command, a command longer than one letter, no archive
  // (a switch does not count as one), an unknown switch, then values the switch does not take.
  for (const char* line : {"", "   ", "q arc.lzh", "list arc.lzh", "l", "l -x1", "l a.lzh -q",
                           "x a.lzh -x2", "a a.lzh -h3", "l a.lzh -jwx"}) {
    SCOPED_TRACE(line);
    try {
      lha::parse_command(line);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining lines are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const lha::Error& e) {
      EXPECT_EQ(e.code(), lha::kErrUsage);
    }
  }
}

TEST(ParseCommand, SwitchValues) {
  lha::ParsedCommand p = lha::parse_command("a -h2 -o7 arc.lzh f");
  EXPECT_TRUE(p.has("h2"));
  // has() wants the whole switch, value included, while value() takes the letter and returns what
  // follows it: "h2" answers has("h2") and value("h") == "2", but not has("h").
  EXPECT_FALSE(p.has("h"));
  EXPECT_EQ(p.value("h"), "2");
  EXPECT_EQ(p.value("o"), "7");
  EXPECT_EQ(p.value("e"), std::nullopt);
}

// A small archive of one file, at a path of our choosing.
void make_archive(const std::filesystem::path& p) {
  lha_test::write_file(p,
                       lha_test::build_lzh({{.name = "File.txt", .data = "hello\n", .os = 'M'}}));
}

TEST(RunCommand, GluesPathsWithBlanksBackTogether) {
  // The program builds "l C:\MY DATA\A.LZH -x1" without quotes.
  TempDir t;
  std::filesystem::create_directories(t.path() / "my data");
  // Two blanks on purpose: gluing must restore the exact run of blanks, or the folder is not
  // found.
  std::filesystem::create_directories(t.path() / "my  out");
  make_archive(t.path() / "my data" / "a b.lzh");
  std::string dir = lha_test::u8(t.path());

  lha::CommandOutput l = lha_test::run("l " + dir + "/my data/a b.lzh -x1");
  EXPECT_EQ(l.code, lha::kOk) << l.text;
  EXPECT_NE(l.text.find("File.txt\n"), std::string::npos);

  // Two split paths stand side by side, so the glue must stop after "b.lzh" and again after "my
  // out/", leaving FILE.TXT as a name. That name matches File.txt regardless of case, and the
  // stored spelling is written.
  lha::CommandOutput x =
      lha_test::run("x -c " + dir + "/my data/a b.lzh " + dir + "/my  out/ FILE.TXT");
  EXPECT_EQ(x.code, lha::kOk) << x.text;
  EXPECT_TRUE(std::filesystem::exists(t.path() / "my  out" / "File.txt"));
}

TEST(RunCommand, ConvertsTheLineBeforeSplittingIt) {
  // U+8868 is 0x95 0x5C in CP932: its trail byte is a '\'. Converted first,
  // "<dir>/表" is a folder name, not a base folder; and the name comes back.
  TempDir t;
  std::filesystem::create_directories(lha_test::from_u8(lha_test::u8(t.path()) + "/\xE8\xA1\xA8"));
  std::string arc = lha_test::u8(t.path()) + "/\xE8\xA1\xA8/a.lzh";
  lha_test::write_file(
      lha_test::from_u8(arc),
      lha_test::build_lzh({{.name = "\x95\x5C.txt", .data = "x", .os = 'M'}}));  // 表.txt
  lha::CommandContext ctx;
  ctx.io_charset = lha::Charset::kCp932;
  // The line has to be in ctx.io_charset, and the output text comes back in that charset too.
  std::string line = lha::from_utf8("l " + arc + " -x1", lha::Charset::kCp932);
  lha::CommandOutput l = lha::run_command(line, ctx);
  EXPECT_EQ(l.code, lha::kOk) << lha::to_utf8(l.text, lha::Charset::kCp932);
  EXPECT_NE(l.text.find("\n\x95\x5C.txt\n"), std::string::npos);

  // Here the token ends in the byte 0x5C: it must not be taken for a base.
  lha::CommandOutput x =
      lha::run_command(lha::from_utf8("x " + arc + " \xE8\xA1\xA8", lha::Charset::kCp932), ctx);
  // Taken as a name, the token matches nothing, since the only entry has ".txt" after it. Taken as
  // a base, it would leave no names to miss.
  EXPECT_EQ(x.code, lha::kErrNoMatch);
}

TEST(RunCommand, ErrorsBecomeCodesAndMessages) {
  TempDir t;
  std::string missing = lha_test::u8(t.path() / "none.lzh");
  struct Case {
    std::string line;
    // The first two cases share a code, so only the text tells a missing file from a folder.
    int code;
    std::string text;
  } cases[] = {
      {"l " + missing, lha::kErrOpenArchive, "none.lzh"},
      {"l " + lha_test::u8(t.path()), lha::kErrOpenArchive, "folder"},
      {"z a.lzh", lha::kErrUsage, "usage"},
      {"l a.lzh -y", lha::kErrUsage, "-y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    lha::CommandOutput o = lha_test::run(c.line);
    EXPECT_EQ(o.code, c.code);
    EXPECT_NE(o.text.find(c.text), std::string::npos) << o.text;
  }
  // This file exists and opens, so the error must come from its contents and differ from the open
  // error above.
  lha_test::write_file(t.path() / "junk.lzh", std::string(300, 'j'));
  lha::CommandOutput junk = lha_test::run("l " + lha_test::u8(t.path() / "junk.lzh"));
  EXPECT_EQ(junk.code, lha::kErrNotArchive);
  EXPECT_NE(junk.text.find("junk.lzh"), std::string::npos) << junk.text;
}

TEST(RunCommand, ProgressIsMadeUnlessSwitchedOff) {
  TempDir t;
  make_archive(t.path() / "a.lzh");
  int made = 0;
  lha::CommandContext ctx;
  ctx.make_progress = [&] {
    ++made;
    // A null progress object is enough here, as only the calls to the factory are counted.
    return std::unique_ptr<lha::Progress>();
  };
  std::string arc = lha_test::u8(t.path() / "a.lzh");
  lha::run_command("t " + arc, ctx);
  lha::run_command("t " + arc + " -n", ctx);
  // Two runs, one call: the plain "t" asks for progress and "-n" suppresses it.
  EXPECT_EQ(made, 1);
}

}  // namespace
