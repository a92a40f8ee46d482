// The archive commands as sequences of dialog, pointer, UnLha, "err" and
// viewer events: extract, extract all, delete, show text, add, the
// self-extracting executable.
#include <gtest/gtest.h>

#include "fakes/fake_platform.h"
#include "form/texts.h"

namespace sorvane {
namespace {

using Strings = std::vector<std::string>;
const std::string kArc = "C:\\A\\ARC.LZH";

class Ops : public fakes::FormTest {
 protected:
  Strings Events() { return fx.log.Only({"dialog", "busy", "UnLha", "msg", "start", "normal"}); }
  const CommonDialog& Shown() { return fx.dialog.shown.at(0).settings; }
};

TEST_F(Ops, ExtractSelectedRunsOneCommandPerRow) {
  ShowRows({"README.TXT", "OTHER.TXT", "MAIN.C"}, kArc);
  fx.window.Select({0, 2, 3});  // the totals row (3) is no entry
  fx.dialog.answers.push_back(fakes::Ok("D:\\OUT\\X"));
  form.FREE_Click();
  EXPECT_EQ(Events(), (Strings{"dialog save", "busy",
                               "UnLha x -c --exact \"C:\\A\\ARC.LZH\" \"D:\\OUT\\\" \"README.TXT\"",
                               "UnLha x -c --exact \"C:\\A\\ARC.LZH\" \"D:\\OUT\\\" \"MAIN.C\"", "normal"}));
  EXPECT_EQ(Shown().FileName, "README.TXT");
  EXPECT_EQ(Shown().InitDir, "C:\\A\\");
  EXPECT_EQ(Shown().Filter, texts::kExtractFilter);
  EXPECT_EQ(Shown().DialogTitle, texts::kExtractTitle);
  EXPECT_EQ(Shown().Flags, 4);
  EXPECT_EQ(Shown().FilterIndex, 1);
  EXPECT_TRUE(Shown().CancelError);
  EXPECT_EQ(form.OutputSize, 20000u);
  EXPECT_EQ(form.CMDialog1.FileName, "D:\\OUT\\X");  // kept for the delete command
}

TEST_F(Ops, ExtractCases) {
  struct Case {
    const char* what;
    std::vector<int> selected;
    std::vector<fakes::Answer> answers;
    std::vector<int> codes;  // UnLha results in order
    Strings events;
  };
  // The row's shown name is proposed; the command names its stored path.
  const std::string x = "UnLha x -c --exact \"C:\\A\\ARC.LZH\" ";
  const std::vector<Case> cases = {
      {"second row proposed", {1}, {fakes::Ok("C:\\X")}, {},
       {"dialog save", "busy", x + "\"C:\\\" \"DOCS/B.TXT\"", "normal"}},
      {"only the totals row", {3}, {}, {}, {}},
      {"nothing selected", {}, {}, {}, {}},
      {"cancelled", {0}, {fakes::Cancel()}, {}, {"dialog save"}},
      {"two of three fail", {0, 1, 2}, {fakes::Ok("D:\\O\\X")}, {1, 0x8014, 0},
       {"dialog save", "busy", x + "\"D:\\O\\\" \"A.TXT\"", "msg err",
        x + "\"D:\\O\\\" \"DOCS/B.TXT\"", "msg err", x + "\"D:\\O\\\" \"LONGFILENAME.TXT\"",
        "normal"}},
      {"unread text cut is no failure", {0}, {fakes::Ok("D:\\O\\X")}, {kOutputCut},
       {"dialog save", "busy", x + "\"D:\\O\\\" \"A.TXT\"", "normal"}},
  };
  for (const Case& c : cases) {
    fakes::Fakes f;
    Form1 model(f.platform());
    model.ArchivePath = kArc;
    for (const char* row : {"A.TXT        1", "B.TXT        2", "LONGFI~1.TXT 3", " 3 files    "}) {
      f.window.ListAdd(row);
    }
    model.EntryNames = {"A.TXT", "DOCS/B.TXT", "LONGFILENAME.TXT"};
    for (int i : c.selected) f.window.rows[i].selected = true;
    for (const fakes::Answer& a : c.answers) f.dialog.answers.push_back(a);
    for (int code : c.codes) f.archiver.replies.push_back(fakes::Code(code));
    model.FREE_P_Click();
    EXPECT_EQ(f.log.Only({"dialog", "busy", "UnLha", "msg", "normal"}), c.events) << c.what;
  }
}

TEST_F(Ops, ExtractAllProposesRowZero) {
  ShowRows({"README.TXT", "MAIN.C"}, kArc);
  fx.window.Select({1});
  fx.dialog.answers.push_back(fakes::Ok("C:\\X"));
  form.ALLF_Click();
  EXPECT_EQ(Shown().FileName, "README.TXT");
  EXPECT_EQ(Events(), (Strings{"dialog save", "busy",
                               "UnLha x -c \"C:\\A\\ARC.LZH\" \"C:\\\" \"*.*\"", "normal"}));
}

TEST_F(Ops, ExtractAllOfAnEmptyArchiveProposesTheTotalsText) {
  ShowRows({}, kArc);
  fx.archiver.replies.push_back(fakes::Code(1));
  fx.dialog.answers.push_back(fakes::Ok("D:\\OUT\\X"));
  form.ALLF_Click();
  EXPECT_EQ(Shown().FileName, "3 files");
  EXPECT_EQ(Events().back(), "normal");
  EXPECT_EQ(fx.msgbox.shown, Strings{"err"});
}

TEST_F(Ops, DeleteTakesItsFolderFromTheLastDialog) {
  struct Case { std::string dialog_name, folder; };
  for (const Case& c : std::vector<Case>{
           {"C:\\A\\ARC.LZH", "\"C:\\A\\\""},  // opened through the open dialog
           {"D:\\OUT\\X", "\"D:\\OUT\\\""},     // after an extraction
           {"README.TXT", "\"README.TXT\\\""},  // after a cancelled extraction
           {"", "\"\\\""},                      // no dialog yet
       }) {
    fakes::Fakes f;
    Form1 model(f.platform());
    model.ArchivePath = kArc;
    model.CMDialog1.FileName = c.dialog_name;
    f.window.ListAdd("OLD.TXT      ");
    f.window.ListAdd(" 1 files    ");
    model.EntryNames = {"OLD.TXT"};
    f.window.rows[0].selected = true;
    model.DEL_Click();
    EXPECT_EQ(f.archiver.Commands(),
              Strings{"d --exact \"C:\\A\\ARC.LZH\" " + c.folder + " \"OLD.TXT\""});
  }
}

TEST_F(Ops, DeleteRemovesTheSelectedRowsAndTheirNames) {
  ShowRows({"R0", "R1", "R2", "R3", "R4"}, kArc);
  form.CMDialog1.FileName = "C:\\A\\ARC.LZH";
  fx.window.Select({0, 2, 3, 5});
  fx.archiver.replies = {fakes::Code(0), fakes::Code(1), fakes::Code(0)};
  Strings before = fx.window.Texts();
  form.DEL_P_Click();
  const std::string d = "UnLha d --exact \"C:\\A\\ARC.LZH\" \"C:\\A\\\" ";
  EXPECT_EQ(Events(), (Strings{"busy", d + "\"R0\"", d + "\"R2\"", "msg err", d + "\"R3\"", "normal"}));
  // The failed deletion's row stays, selected, paired with its name; the
  // totals row stays, still selected.
  EXPECT_EQ(fx.window.Texts(), (Strings{before[1], before[2], before[4], before[5]}));
  EXPECT_EQ(form.EntryNames, (Strings{"R1", "R2", "R4"}));
  EXPECT_TRUE(fx.window.rows[1].selected);
  EXPECT_TRUE(fx.window.rows[3].selected);

  // The rows keep their entries: deleting again names R2 and only R2.
  fx.log.events.clear();
  form.DEL_Click();
  EXPECT_EQ(Events(), (Strings{"busy", d + "\"R2\"", "normal"}));
  EXPECT_EQ(form.EntryNames, (Strings{"R1", "R4"}));
}

TEST_F(Ops, AnEntryNoCommandLineCanNameFailsWithoutRunning) {
  // A quote would end the quoted name early and let the rest name other
  // entries; such a row fails as a command would, and its entry stays.
  ShowRows({"A\" \"B.TXT", "B.TXT"}, kArc);
  form.TempTextPath = "C:\\T\\readme.txt";
  fx.dialog.answers.push_back(fakes::Ok("D:\\OUT\\X"));
  fx.window.Select({0});
  form.FREE_Click();
  form.DEL_Click();
  form.READ_Click();
  EXPECT_TRUE(fx.archiver.calls.empty());
  EXPECT_EQ(fx.log.Only({"target"}), Strings{});  // nor asked where it went
  const std::string no_file = std::string(texts::kCannotShow) + "\nA\" \"B.TXT";
  EXPECT_EQ(fx.msgbox.shown, (Strings{"err", "err", "err", no_file}));
  EXPECT_EQ(form.EntryNames, (Strings{"A\" \"B.TXT", "B.TXT"}));
  EXPECT_EQ(fx.window.rows.size(), 3u);
}

TEST_F(Ops, DeleteWithNothingSelectedOnlyTurnsThePointer) {
  ShowRows({"R0"}, kArc);
  form.DEL_Click();
  EXPECT_EQ(Events(), (Strings{"busy", "normal"}));
  EXPECT_EQ(fx.window.rows.size(), 2u);
}

TEST_F(Ops, ShowTextExtractsIntoTmpAndStartsTheViewer) {
  struct Case { std::string temp, folder, document; };
  for (const Case& c : std::vector<Case>{
           {"C:\\TEMP\\readme.txt", "\"C:\\TEMP\\Sorvane-view-1\\\"",
            "\"C:\\TEMP\\Sorvane-view-1\\README.TXT\""},
           {"C:\\TEMP\\\\readme.txt", "\"C:\\TEMP\\Sorvane-view-1\\\"",
            "\"C:\\TEMP\\Sorvane-view-1\\README.TXT\""},
           {"\\readme.txt", "\"\\Sorvane-view-1\\\"", "\"\\Sorvane-view-1\\README.TXT\""},
       }) {
    fakes::Fakes f;
    Form1 model(f.platform());
    model.TempTextPath = c.temp;
    model.ViewerPath = "C:\\WINDOWS\\NOTEPAD.EXE";
    model.ArchivePath = kArc;
    model.EntryNames = {"DOCS/README.TXT"};
    f.window.ListAdd("README.TXT   ");
    f.window.ListAdd(" 1 files    ");
    f.window.rows[0].selected = true;
    model.List1_DblClick();
    EXPECT_EQ(f.log.Only({"busy", "UnLha", "start", "normal"}),
              (Strings{"busy", "UnLha e -c -m2 --exact \"C:\\A\\ARC.LZH\" " + c.folder + " \"DOCS/README.TXT\"",
                       "start C:\\WINDOWS\\NOTEPAD.EXE " + c.document, "normal"}))
        << c.temp;
  }
}

TEST_F(Ops, ShowTextUsesEachRowsStoredName) {
  ShowRows({"A/LONGFILENAME.TXT", "B.TXT", "C.TXT", "D.TXT"}, kArc);
  form.TempTextPath = "C:\\T\\readme.txt";
  form.ViewerPath = "V.EXE";
  form.CMDialog1.FileName = "C:\\A\\ARC.LZH";
  fx.window.Select({1});
  form.DEL_Click();  // row 1 (B.TXT) leaves: C.TXT is row 1 now
  fx.log.events.clear();
  fx.window.Select({0, 1, 3});  // the totals row is no entry
  fx.archiver.replies = {fakes::Code(1), fakes::Code(0)};
  form.READ_P_Click();
  const std::string e = "UnLha e -c -m2 --exact \"C:\\A\\ARC.LZH\" \"C:\\T\\Sorvane-view-";
  const std::string no = std::string("msg ") + texts::kCannotShow + "\n";
  EXPECT_EQ(Events(), (Strings{"busy", e + "1\\\" \"A/LONGFILENAME.TXT\"", "msg err",
                               no + "A/LONGFILENA",  // failed: nothing to show
                               e + "2\\\" \"C.TXT\"", "start V.EXE \"C:\\T\\Sorvane-view-2\\C.TXT\"",
                               "normal"}));
}

TEST_F(Ops, ShowTextEdges) {
  ShowRows({"A.TXT", "B.TXT"}, kArc);
  form.TempTextPath = "\\readme.txt";  // TMP not set: the current drive's root
  form.ViewerPath = "";  // nothing associated with text files: said once
  fx.window.Select({0, 1});
  form.READ_Click();
  EXPECT_EQ(Events(), (Strings{"busy",
                               "UnLha e -c -m2 --exact \"C:\\A\\ARC.LZH\" \"\\Sorvane-view-1\\\" \"A.TXT\"",
                               std::string("msg ") + texts::kViewerNotStarted, "normal"}));

  fx.log.events.clear();
  form.ViewerPath = "C:\\NO\\VIEW.EXE";  // a program that does not start: the same
  fx.shell.can_start = false;
  form.READ_Click();
  EXPECT_EQ(Events(), (Strings{"busy",
                               "UnLha e -c -m2 --exact \"C:\\A\\ARC.LZH\" \"\\Sorvane-view-2\\\" \"A.TXT\"",
                               "start C:\\NO\\VIEW.EXE \"\\Sorvane-view-2\\A.TXT\"",
                               std::string("msg ") + texts::kViewerNotStarted, "normal"}));

  fx.log.events.clear();
  fx.window.rows[0].selected = false;
  fx.window.rows[1].selected = false;
  fx.window.Select({2});  // only the totals row
  form.READ_Click();
  EXPECT_EQ(Events(), (Strings{"busy", "normal"}));
}

// The viewer opens the file the library says the command wrote, asked with
// the same command line: for a name CP932 cannot spell (the listing gave
// "caf??.txt") and for names the extraction rules change on Windows.
TEST_F(Ops, ShowTextOpensTheFileTheLibraryWrote) {
  ShowRows({"caf??.txt", "DOCS/a?b.txt", "CON.txt"}, kArc);
  form.TempTextPath = "C:\\T\\readme.txt";
  form.ViewerPath = "C:\\V\\VIEW.EXE";
  auto e = [](int n) {
    return "e -c -m2 --exact \"C:\\A\\ARC.LZH\" \"C:\\T\\Sorvane-view-" + std::to_string(n) + "\\\" ";
  };
  fx.archiver.targets = {{e(1) + "\"caf??.txt\"", u"C:\\T\\Sorvane-view-1\\caf\u00E9\u2603.txt"},
                         {e(2) + "\"DOCS/a?b.txt\"", u"C:\\T\\Sorvane-view-2\\a_b.txt"},
                         {e(3) + "\"CON.txt\"", u"C:\\T\\Sorvane-view-3\\_CON.txt"}};
  fx.window.Select({0, 1, 2});
  form.READ_Click();
  const std::string v = "start C:\\V\\VIEW.EXE ";
  EXPECT_EQ(fx.log.Only({"UnLha", "target", "start", "msg"}),
            (Strings{"UnLha " + e(1) + "\"caf??.txt\"", "target " + e(1) + "\"caf??.txt\"",
                     v + "\"C:\\T\\Sorvane-view-1\\caf\xC3\xA9\xE2\x98\x83.txt\"",
                     "UnLha " + e(2) + "\"DOCS/a?b.txt\"", "target " + e(2) + "\"DOCS/a?b.txt\"",
                     v + "\"C:\\T\\Sorvane-view-2\\a_b.txt\"",
                     "UnLha " + e(3) + "\"CON.txt\"", "target " + e(3) + "\"CON.txt\"",
                     v + "\"C:\\T\\Sorvane-view-3\\_CON.txt\""}));
}

// No file to show, because the extraction failed and left none or the
// library tells no path: said, with the row's name, and the next row is
// still shown.
TEST_F(Ops, ShowTextSaysWhenThereIsNoFileToShow) {
  ShowRows({"GONE.TXT", "A/LONGFILENAME.TXT", "OK.TXT"}, kArc);
  form.TempTextPath = "C:\\T\\readme.txt";
  form.ViewerPath = "V.EXE";
  auto e = [](int n) {
    return "UnLha e -c -m2 --exact \"C:\\A\\ARC.LZH\" \"C:\\T\\Sorvane-view-" + std::to_string(n) +
           "\\\" ";
  };
  fx.archiver.replies = {fakes::Code(0x8016), fakes::Code(0), fakes::Code(0)};
  fx.archiver.targets = {{e(2).substr(6) + "\"A/LONGFILENAME.TXT\"", u""}};
  fx.window.rows[1].text = "LONGFI~1.TXT rest";  // the name the row shows
  fx.window.Select({0, 1, 2});
  form.READ_Click();
  const std::string no = std::string("msg ") + texts::kCannotShow + "\n";
  EXPECT_EQ(Events(), (Strings{"busy", e(1) + "\"GONE.TXT\"", "msg err", no + "GONE.TXT",
                               e(2) + "\"A/LONGFILENAME.TXT\"", no + "LONGFI~1.TXT",
                               e(3) + "\"OK.TXT\"", "start V.EXE \"C:\\T\\Sorvane-view-3\\OK.TXT\"",
                               "normal"}));
}

// TMP is every program's: a file of the entry's name already there (newer,
// so an extraction into TMP would skip and leave it, or planted by another
// archive) is never what the viewer opens. Each row gets a folder of its own,
// made empty, and the viewer only the file that row's command wrote in it.
TEST_F(Ops, ShowTextOpensOnlyWhatThisCommandWrote) {
  ShowRows({"README.TXT", "NOTES.TXT", "ODD.TXT", "LAST.TXT"}, kArc);
  form.TempTextPath = "C:\\TEMP\\readme.txt";
  form.ViewerPath = "V.EXE";
  fx.system.only_files = true;
  fx.system.files = {u"C:\\TEMP\\README.TXT", u"C:\\TEMP\\NOTES.TXT", u"C:\\TEMP\\ODD.TXT"};
  auto e = [](int n) {
    return "e -c -m2 --exact \"C:\\A\\ARC.LZH\" \"C:\\TEMP\\Sorvane-view-" + std::to_string(n) + "\\\" ";
  };
  // NOTES.TXT fails (skipped, say); the library names ODD.TXT's file outside
  // its folder, where a file of that name is.
  fx.archiver.replies = {fakes::Code(0), fakes::Code(0x8016), fakes::Code(0), fakes::Code(0)};
  fx.archiver.targets = {{e(3) + "\"ODD.TXT\"", u"C:\\TEMP\\ODD.TXT"}};
  fx.window.Select({0, 1, 2, 3});
  form.READ_Click();
  const std::string no = std::string("msg ") + texts::kCannotShow + "\n";
  EXPECT_EQ(fx.log.Only({"folder", "UnLha", "msg", "start"}),
            (Strings{"folder C:\\TEMP\\Sorvane-view-1", "UnLha " + e(1) + "\"README.TXT\"",
                     "start V.EXE \"C:\\TEMP\\Sorvane-view-1\\README.TXT\"",
                     "folder C:\\TEMP\\Sorvane-view-2", "UnLha " + e(2) + "\"NOTES.TXT\"", "msg err",
                     no + "NOTES.TXT",
                     "folder C:\\TEMP\\Sorvane-view-3", "UnLha " + e(3) + "\"ODD.TXT\"", no + "ODD.TXT",
                     "folder C:\\TEMP\\Sorvane-view-4", "UnLha " + e(4) + "\"LAST.TXT\"",
                     "start V.EXE \"C:\\TEMP\\Sorvane-view-4\\LAST.TXT\""}));
  // Each viewer keeps its own folder while it runs.
  EXPECT_EQ(fx.shell.view_folders,
            (Strings{"C:\\TEMP\\Sorvane-view-1", "C:\\TEMP\\Sorvane-view-4"}));

  // No folder can be made (or TMP had no CP932 form): nothing runs, and the
  // message says so.
  fx.log.events.clear();
  form.TempTextPath = "";
  form.READ_Click();  // the four rows still selected
  EXPECT_EQ(fx.log.Only({"folder", "UnLha", "msg", "start"}),
            (Strings{no + "README.TXT", no + "NOTES.TXT", no + "ODD.TXT", no + "LAST.TXT"}));
  form.TempTextPath = "C:\\TEMP\\readme.txt";

  fx.log.events.clear();
  fx.system.can_make_folders = false;
  for (auto& row : fx.window.rows) row.selected = false;
  fx.window.Select({0});
  form.READ_Click();
  EXPECT_EQ(fx.log.Only({"folder", "UnLha", "msg", "start"}), (Strings{"folder none", no + "README.TXT"}));
}

TEST_F(Ops, AddFilesToTheChosenArchive) {
  fx.dialog.answers.push_back(fakes::Ok("C:\\OUT\\NEW.LZH"));
  fx.archiver.replies = {fakes::Code(0), fakes::Code(0x8017), fakes::Code(0)};
  fx.system.command_line = "C:\\DATA\\A.TXT D:\\B.TXT D:\\C.TXT";
  form.Form_Load();
  ASSERT_EQ(fx.dialog.shown.size(), 1u);
  EXPECT_TRUE(fx.dialog.shown[0].save);
  EXPECT_EQ(Shown().Filter, texts::kAddFilter);
  EXPECT_EQ(Shown().FileName, "*.LZH");
  EXPECT_EQ(Shown().DefaultExt, "LZH");
  EXPECT_EQ(Shown().InitDir, "C:\\DATA\\");
  EXPECT_EQ(Shown().DialogTitle, texts::kAddTitle);
  EXPECT_EQ(Shown().FilterIndex, 1);
  EXPECT_EQ(Shown().Flags, 4);
  EXPECT_TRUE(Shown().CancelError);
  const std::string a = "UnLha a \"C:\\OUT\\NEW.LZH\" ";
  EXPECT_EQ(Events(), (Strings{"dialog save", a + "\"C:\\DATA\\A.TXT\"", a + "\"D:\\B.TXT\"",
                               "msg err", a + "\"D:\\C.TXT\""}));
  EXPECT_EQ(fx.archiver.calls[0].size, 0u);  // nothing set the room yet
  EXPECT_TRUE(fx.window.rows.empty());
  EXPECT_EQ(fx.window.caption, "");
}

TEST_F(Ops, AddFilesCancelled) {
  fx.system.command_line = "C:\\DATA\\A.TXT";
  form.Form_Load();
  EXPECT_EQ(Events(), Strings{"dialog save"});
  EXPECT_TRUE(fx.msgbox.shown.empty());
}

TEST_F(Ops, FileExe) {
  struct Case {
    std::string archive, chosen, proposed, init, command;
    int code;
  };
  for (const Case& c : std::vector<Case>{
           {"C:\\DATA\\ARC.LZH", "C:\\DATA\\ARC.EXE", "C:\\DATA\\ARC.EXE", "C:\\DATA\\",
            "s \"C:\\DATA\\ARC.LZH\" \"C:\\DATA\\\" -jw2", 0},
           {"C:\\DATA\\ARC.LZH", "D:\\OUT\\X.EXE", "C:\\DATA\\ARC.EXE", "C:\\DATA\\",
            "s \"C:\\DATA\\ARC.LZH\" \"D:\\OUT\\\" -jw2", 0},
           {"C:\\DATA\\ARC.LZH", "C:\\ARC.EXE", "C:\\DATA\\ARC.EXE", "C:\\DATA\\",
            "s \"C:\\DATA\\ARC.LZH\" \"C:\\\" -jw2", 0},
           {"C:\\MY.DIR\\ARC.LZH", "C:\\X.EXE", "C:\\MY.EXE", "C:\\MY.DIR\\",
            "s \"C:\\MY.DIR\\ARC.LZH\" \"C:\\\" -jw2", 0},
           {"", "C:\\DATA\\X.EXE", "EXE", "\\", "s \"\" \"C:\\DATA\\\" -jw2", 0},
           {"C:\\A.LZH", "C:\\A.EXE", "C:\\A.EXE", "C:\\", "s \"C:\\A.LZH\" \"C:\\\" -jw2", 1},
       }) {
    fakes::Fakes f;
    Form1 model(f.platform());
    model.ArchivePath = c.archive;
    f.dialog.answers.push_back(fakes::Ok(c.chosen));
    f.archiver.replies.push_back(fakes::Code(c.code));
    model.MKE_Click();
    const CommonDialog& d = f.dialog.shown.at(0).settings;
    EXPECT_EQ(d.FileName, c.proposed);
    EXPECT_EQ(d.InitDir, c.init);
    EXPECT_EQ(d.Filter, texts::kExeFilter);
    EXPECT_EQ(d.DialogTitle, texts::kExeTitle);
    Strings expected = {"dialog save", "busy", "UnLha " + c.command};
    if (c.code) expected.push_back("msg err");
    expected.push_back("normal");
    EXPECT_EQ(f.log.Only({"dialog", "busy", "UnLha", "msg", "normal"}), expected) << c.archive;
  }
}

TEST_F(Ops, FileExeCancelled) {
  form.ArchivePath = kArc;
  form.File_Exe();
  EXPECT_EQ(Events(), Strings{"dialog save"});
}

}  // namespace
}  // namespace sorvane
