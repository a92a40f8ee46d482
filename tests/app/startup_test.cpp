// Form_Load: the viewer lookup and its probe file, the TMP path, the
// library's cursor mode, and the command line's branches.
#include <gtest/gtest.h>

#include "app/startup.h"
#include "fakes/fake_platform.h"
#include "fakes/listing_text.h"

namespace sorvane {
namespace {

using fakes::FormTest;
using Strings = std::vector<std::string>;

// The command line comes as UTF-16; the cases are written in UTF-8.
std::vector<std::u16string> Split(const std::string& text) {
  return SplitCommandLine(fakes::Utf16(text));
}
std::vector<std::u16string> Utf16s(const Strings& paths) {
  std::vector<std::u16string> out;
  for (const std::string& p : paths) out.push_back(fakes::Utf16(p));
  return out;
}

// A path starts at the letter before a colon, not after a blank, so "C:\MY DATA\A.TXT D:\B
// C\D.TXT" gives two paths with their inner blanks kept and the one between them dropped. Text
// without a colon gives no path at all.
TEST(SplitCommandLine, CutsAtTheDriveColons) {
  struct Case { std::string text; Strings paths; };
  Strings many;
  std::string line;
  for (int i = 0; i < 25; ++i) {
    many.push_back("C:\\F" + std::to_string(i) + ".TXT");
    // The blank goes before each path but the first, so the line has no blank at either end.
    line += (i ? " " : "") + many.back();
  }
  for (const Case& c : std::vector<Case>{
           {"C:\\A.LZH D:\\B.TXT", {"C:\\A.LZH", "D:\\B.TXT"}},
           {"C:\\MY DATA\\A.TXT D:\\B C\\D.TXT", {"C:\\MY DATA\\A.TXT", "D:\\B C\\D.TXT"}},
           {"C:\\あ D:\\い", {"C:\\あ", "D:\\い"}},
           {"C:\\\U0001F600 D:\\\U0001F601", {"C:\\\U0001F600", "D:\\\U0001F601"}},  // surrogate pairs
           {"ARC.LZH", {}},
           {"", {}},
           {":\\A.TXT", {":\\A.TXT"}},  // no drive letter: the path starts at the text
           {line, many},                // no cap on the count
       }) {
    EXPECT_EQ(Split(c.text), Utf16s(c.paths)) << c.text;
  }
}

// With the quotes gone, the blank between two paths stays, and the drive colons alone tell where
// the second one begins.
TEST(SplitCommandLine, QuotesAndEndBlanksDrop) {
  auto unquote = [](const std::string& raw) { return UnquoteCommandLine(fakes::Utf16(raw)); };
  EXPECT_EQ(unquote("\"C:\\MY DATA\\A.LZH\""), u"C:\\MY DATA\\A.LZH");
  EXPECT_EQ(unquote(" \"C:\\A B\\X.TXT\" \"D:\\Y.TXT\" "), u"C:\\A B\\X.TXT D:\\Y.TXT");
  EXPECT_EQ(unquote("\"\""), u"");
  // The second byte 61 is also ASCII "a": uppercasing byte by byte would turn it into 83 41,
  // another character.
  EXPECT_EQ(UpperSjis("c:\\a.lzh\x83\x61"), "C:\\A.LZH\x83\x61");  // 83 61 stays whole
}

// Tests with a single scenario use the fixture's form and fx. The table tests build their own
// fakes and Form1 for each case, so logs, queued answers and form state do not carry over.
class StartUp : public FormTest {};

// One path holding .LZH or .pma in either case is listed, even if the match is in a folder's name.
// Anything else asks for an archive name and runs one add command for each path, so two paths are
// added even when one is an archive. "ARC.LZH" has no drive colon and splits into nothing: the
// dialog is shown, but no command follows.
TEST_F(StartUp, CommandLineBranches) {
  struct Case {
    const char* what;
    std::string line;
    Strings commands;  // with the save dialog answering C:\X.LZH
    bool dialog;
    // Stays empty after an add: the archive just written is not opened in the form.
    std::string archive;
  };
  const std::vector<Case> cases = {
      {"archive", "C:\\DATA\\ARC.LZH", {"l \"C:\\DATA\\ARC.LZH\" -x1"}, false, "C:\\DATA\\ARC.LZH"},
      {"lower case", "C:\\DATA\\ARC.lzh", {"l \"C:\\DATA\\ARC.lzh\" -x1"}, false, "C:\\DATA\\ARC.lzh"},
      {"folder named .LZH", "C:\\X.LZH\\A.TXT", {"l \"C:\\X.LZH\\A.TXT\" -x1"}, false,
       "C:\\X.LZH\\A.TXT"},
      {"quoted with a space", "\"C:\\MY DATA\\A.LZH\"", {"l \"C:\\MY DATA\\A.LZH\" -x1"}, false,
       "C:\\MY DATA\\A.LZH"},
      {"PMarc archive", "C:\\MSX\\GAMES.pma", {"l \"C:\\MSX\\GAMES.pma\" -x1"}, false,
       "C:\\MSX\\GAMES.pma"},
      {"a text file", "C:\\DATA\\NOTE.TXT", {"a \"C:\\X.LZH\" \"C:\\DATA\\NOTE.TXT\""}, true, ""},
      {"two paths", "C:\\A.LZH D:\\B.TXT",
       {"a \"C:\\X.LZH\" \"C:\\A.LZH\"", "a \"C:\\X.LZH\" \"D:\\B.TXT\""}, true, ""},
      {"two quoted", "\"C:\\A B\\X.TXT\" \"D:\\Y.TXT\"",
       {"a \"C:\\X.LZH\" \"C:\\A B\\X.TXT\"", "a \"C:\\X.LZH\" \"D:\\Y.TXT\""}, true, ""},
      {"relative name", "ARC.LZH", {}, true, ""},
  };
  for (const Case& c : cases) {
    fakes::Fakes f;
    f.system.command_line = c.line;
    // Queued for every case, including those that must not ask; the count of dialogs shown tells
    // the two apart.
    f.dialog.answers.push_back(fakes::Ok("C:\\X.LZH"));
    Form1 model(f.platform());
    model.Form_Load();
    EXPECT_EQ(f.archiver.Commands(), c.commands) << c.what;
    EXPECT_EQ(f.dialog.shown.size(), c.dialog ? 1u : 0u) << c.what;
    EXPECT_EQ(model.ArchivePath, c.archive) << c.what;
    // front() on an empty vector is undefined, so the test has to stop here if nothing was copied.
    ASSERT_FALSE(f.clipboard.texts.empty()) << c.what;
    EXPECT_EQ(f.clipboard.texts.front(), c.line) << c.what;  // what the user gave
  }
}

// Without a command line the viewer lookup, the temp path and the cursor mode are still set up;
// only the archive, dialog, clipboard and list steps are left out.
TEST_F(StartUp, NoCommandLineTouchesNothing) {
  form.Form_Load();
  EXPECT_TRUE(fx.archiver.calls.empty());
  EXPECT_TRUE(fx.dialog.shown.empty());
  EXPECT_TRUE(fx.clipboard.texts.empty());
  EXPECT_TRUE(fx.window.rows.empty());
  EXPECT_EQ(fx.archiver.cursor_modes, std::vector<int>{1});
  EXPECT_EQ(form.ViewerPath, "C:\\WINDOWS\\NOTEPAD.EXE");
  EXPECT_EQ(form.TempTextPath, "C:\\TEMP\\readme.txt");
}

TEST_F(StartUp, ArchiveOnTheCommandLineIsListed) {
  fx.system.command_line = "C:\\DATA\\ARC.LZH";
  // The reply must be queued before Form_Load, which lists the archive at once.
  fx.archiver.replies.push_back(fakes::Text(fakes::ListingText({{"A.TXT"}, {"B.TXT"}})));
  form.Form_Load();
  // Two entries make three rows, while EntryNames holds just the two, so the row count is not the
  // entry count.
  EXPECT_EQ(fx.window.rows.size(), 3u);
  EXPECT_EQ(fx.window.caption, "Sorvane Ver.97.12  C:\\DATA\\ARC.LZH");
  EXPECT_EQ(form.EntryNames, (Strings{"A.TXT", "B.TXT"}));
}

// The viewer is looked up through a .txt file in the current folder. If there is none, test.txt is
// created, looked up and then deleted, in that order, because the lookup needs the file to exist.
// A name already found is used as it is, with nothing created or deleted.
TEST_F(StartUp, ProbeFileOnlyWhenTheFolderHasNoTxt) {
  // An empty dir means that no lookup is expected, and then ViewerPath stays empty too.
  struct Case { std::string cur, first; Strings events; std::string dir; };
  for (const Case& c : std::vector<Case>{
           {"C:\\WORK", "",
            {"create C:\\WORK\\test.txt", "find test.txt", "delete C:\\WORK\\test.txt"}, "C:\\WORK"},
           {"C:\\", "", {"create C:\\test.txt", "find test.txt", "delete C:\\test.txt"}, "C:"},
           {"C:\\WORK", "README.TXT", {"find README.TXT"}, "C:\\WORK"},
           // Named as CP932 cannot: by the 8.3 name, or not looked up at all (a
           // best-fitted "C:\\a¥b" would put the probe in, and delete it
           // from, C:\\a\\b).
           {"C:\\김", "", {"create C:\\AD40~1\\test.txt", "find test.txt", "delete C:\\AD40~1\\test.txt"},
            "C:\\AD40~1"},
           {"C:\\a¥b", "", {}, ""},
           {"C:\\WORK", "한.txt", {"find D55C~1.TXT"}, "C:\\WORK"},
           {"C:\\WORK", "이.txt", {}, ""},
       }) {
    fakes::Fakes f;
    f.system.current = c.cur;
    f.system.first_txt = c.first;
    // Both short forms are set for every case. "C:\a¥b" and "이.txt" have no entry here, which is
    // what leaves them without a usable name.
    f.system.short_paths = {{u"C:\\\uAE40", u"C:\\AD40~1"}, {u"\uD55C.txt", u"D55C~1.TXT"}};
    Form1 model(f.platform());
    model.Form_Load();
    EXPECT_EQ(f.log.Only({"create", "find", "delete"}), c.events) << c.cur << c.first;
    // Also guards the lookups[0] below.
    ASSERT_EQ(f.shell.lookups.size(), c.dir.empty() ? 0u : 1u);
    if (!c.dir.empty()) EXPECT_EQ(f.shell.lookups[0].dir, c.dir);
    EXPECT_EQ(model.ViewerPath, c.dir.empty() ? "" : "C:\\WINDOWS\\NOTEPAD.EXE");
    // The search for *.txt runs once in each case, even where the folder itself has no CP932 form.
    EXPECT_EQ(f.system.patterns, Strings{"*.txt"});
  }
}

// The viewer and the temp path are settled independently: a failed lookup still leaves a temp
// path, and a TMP folder without a CP932 form still leaves a viewer. The file name is joined with
// a backslash of its own, so a TMP ending in one gives two.
TEST_F(StartUp, ViewerAndTempPathEdges) {
  struct Case { std::string tmp, association; bool can_create; std::string viewer, temp; };
  for (const Case& c : std::vector<Case>{
           {"C:\\TEMP\\", "C:\\V.EXE", true, "C:\\V.EXE", "C:\\TEMP\\\\readme.txt"},
           {"", "C:\\V.EXE", true, "C:\\V.EXE", "\\readme.txt"},
           {"C:\\TEMP", std::string(300, 'x'), true, "", "C:\\TEMP\\readme.txt"},  // no NUL
           {"C:\\TEMP", "C:\\V.EXE", false, "", "C:\\TEMP\\readme.txt"},  // read-only folder
           // A user's folder CP932 lacks: by its 8.3 name, or none at all.
           {"C:\\Users\\김\\Temp", "C:\\V.EXE", true, "C:\\V.EXE", "C:\\Users\\AD40~1\\Temp\\readme.txt"},
           {"C:\\Users\\이\\Temp", "C:\\V.EXE", true, "C:\\V.EXE", ""},
       }) {
    fakes::Fakes f;
    // An empty tmp stands for a variable that is not set, not for one set to nothing.
    if (c.tmp.empty()) f.system.env.clear(); else f.system.env["TMP"] = c.tmp;
    f.system.short_paths[u"C:\\Users\\\uAE40\\Temp"] = u"C:\\Users\\AD40~1\\Temp";
    f.shell.association = c.association;
    f.system.can_create = c.can_create;
    Form1 model(f.platform());
    model.Form_Load();
    EXPECT_EQ(model.ViewerPath, c.viewer);
    EXPECT_EQ(model.TempTextPath, c.temp);
    // The delete depends on the create having worked, so a probe that could not be made is not
    // deleted.
    EXPECT_EQ(f.log.Only({"delete"}).size(), c.can_create ? 1u : 0u);
  }
}

}  // namespace
}  // namespace sorvane
