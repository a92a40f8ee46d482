// Paths from outside (the command line, the open and save dialogs) reach
// the library only in an exact CP932 form or their 8.3 short form: never
// best-fitted ("¥" as "\", "¦" as "|") and never with a '?' wildcard.
#include <gtest/gtest.h>

#include "archiver/outside_path.h"
#include "fakes/fake_platform.h"
#include "form/texts.h"

namespace sorvane {
namespace {

using fakes::Utf16;
using Strings = std::vector<std::string>;
const std::string kNo = std::string("msg ") + texts::kNoCp932Path;

TEST(Cp932Path, ExactElseShortElseNone) {
  struct Case {
    const char* path;  // UTF-8
    std::map<std::string, std::string> shorts;
    std::optional<std::string> sjis;
  };
  for (const Case& c : std::vector<Case>{
           {"C:\\DATA\\a b.txt", {}, "C:\\DATA\\a b.txt"},
           {"C:\\DATA\\日本語.txt", {}, "C:\\DATA\\\x93\xFA\x96\x7B\x8C\xEA.txt"},
           {"C:\\ソ\\x.txt", {}, "C:\\\x83\x5C\\x.txt"},  // 5C as a second byte
           {"C:\\D\\한국.txt", {{"C:\\D\\한국.txt", "C:\\D\\D55C~1.TXT"}}, "C:\\D\\D55C~1.TXT"},
           {"C:\\D\\한국.txt", {}, std::nullopt},                 // no 8.3 names there
           {"C:\\in\\¥..¥secret.txt", {}, std::nullopt},          // never "\..\"
           {"C:\\D\\a¦b.txt", {}, std::nullopt},                   // never a pipe
           {"C:\\D\\soft\u00ADhyphen.txt", {}, std::nullopt},      // never "-"
           // 8.3 names off: the long path comes back, no better.
           {"C:\\D\\한국.txt", {{"C:\\D\\한국.txt", "C:\\D\\한국.txt"}}, std::nullopt},
           // A file not there yet (a save dialog's new name): its folder's short form.
           {"C:\\한\\new.lzh", {{"C:\\한\\", "C:\\D55C~1\\"}}, "C:\\D55C~1\\new.lzh"},
           {"C:\\한\\new.lzh", {{"C:\\한\\", "C:\\D55C~1"}}, "C:\\D55C~1\\new.lzh"},
           {"C:\\D\\한.lzh", {{"C:\\D\\", "C:\\D\\"}}, std::nullopt},  // the name itself has none
       }) {
    fakes::Fakes f;
    for (const auto& [path, short_form] : c.shorts) f.system.short_paths[Utf16(path)] = Utf16(short_form);
    EXPECT_EQ(Cp932Path(f.system, Utf16(c.path)), c.sjis) << c.path;
  }
}

// Started as Explorer starts it with files dropped on it: every path has
// its form, or nothing is listed or added and the message names the ones
// without (a '?' would have added every file of two letters).
TEST(StartUpPaths, ExactlyTheChosenFilesOrNothing) {
  struct Case {
    const char* what;
    const char* line;
    std::map<std::string, std::string> shorts;
    Strings events;
  };
  const std::string a = "UnLha a \"C:\\X.LZH\" ";
  for (const Case& c : std::vector<Case>{
           {"Hangul, short name", "C:\\D\\한국.txt", {{"C:\\D\\한국.txt", "C:\\D\\D55C~1.TXT"}},
            {"dialog save", a + "\"C:\\D\\D55C~1.TXT\""}},
           {"Hangul, no short name", "C:\\D\\한국.txt", {}, {kNo + "\nC:\\D\\한국.txt"}},
           {"one of two", "C:\\D\\a.txt C:\\in\\¥..¥secret.txt", {},
            {kNo + "\nC:\\in\\¥..¥secret.txt"}},
           {"two without", "C:\\D\\a¦b.txt C:\\D\\soft\u00ADhyphen.txt", {},
            {kNo + "\nC:\\D\\a¦b.txt\nC:\\D\\soft\u00ADhyphen.txt"}},
           {"CP932 carries it", "C:\\D\\日本語.txt C:\\D\\b.txt", {},
            {"dialog save", a + "\"C:\\D\\\x93\xFA\x96\x7B\x8C\xEA.txt\"", a + "\"C:\\D\\b.txt\""}},
           {"archive by its short name", "C:\\D\\한국.lzh", {{"C:\\D\\한국.lzh", "C:\\D\\D55C~1.LZH"}},
            {"UnLha l \"C:\\D\\D55C~1.LZH\" -x1"}},
           {"archive without one", "C:\\D\\한국.lzh", {}, {kNo + "\nC:\\D\\한국.lzh"}},
       }) {
    fakes::Fakes f;
    f.system.command_line = c.line;
    for (const auto& [path, short_form] : c.shorts) f.system.short_paths[Utf16(path)] = Utf16(short_form);
    f.dialog.answers.push_back(fakes::Ok("C:\\X.LZH"));
    Form1 model(f.platform());
    model.Form_Load();
    EXPECT_EQ(f.log.Only({"dialog", "UnLha a", "UnLha l", "msg"}), c.events) << c.what;
    ASSERT_FALSE(f.clipboard.texts.empty()) << c.what;
    EXPECT_EQ(f.clipboard.texts.front(), c.line) << c.what;  // as the user gave it
  }
}

class DialogPaths : public fakes::FormTest {};

// A dialog's answer without a form is said and counts as a cancel.
TEST_F(DialogPaths, AnAnswerWithoutAFormRunsNothing) {
  const std::string hangul = "C:\\D\\한국.lzh";
  form.ArchivePath = "C:\\OLD.LZH";
  fx.dialog.answers = {fakes::Ok(hangul), fakes::Ok(hangul)};
  form.OPEN_Click();
  EXPECT_EQ(form.ArchivePath, "C:\\OLD.LZH");  // the open archive stays
  form.MKE_Click();
  fx.system.command_line = "C:\\D\\a.txt";
  fx.dialog.answers = {fakes::Ok(hangul)};
  form.Form_Load();  // the add dialog
  EXPECT_TRUE(fx.archiver.calls.empty());
  const std::string no = kNo + "\n" + hangul;
  EXPECT_EQ(fx.log.Only({"msg"}), (Strings{no, no, no}));
  EXPECT_EQ(form.CMDialog1.FileName, "*.LZH");  // what it held
}

TEST_F(DialogPaths, AnAnswerGoesByItsShortForm) {
  ShowRows({"A.TXT"}, "C:\\A.LZH");
  fx.system.short_paths[u"D:\\\uD55C\\"] = u"D:\\D55C~1\\";
  fx.system.short_paths[u"C:\\\uD55C.lzh"] = u"C:\\D55C~1.LZH";
  fx.dialog.answers = {fakes::Ok("D:\\한\\A.TXT"), fakes::Ok("C:\\한.lzh")};
  fx.window.Select({0});
  form.FREE_Click();
  form.OPEN_Click();
  EXPECT_EQ(fx.archiver.Commands()[0], "x -c --exact \"C:\\A.LZH\" \"D:\\D55C~1\\\" \"A.TXT\"");
  EXPECT_EQ(form.ArchivePath, "C:\\D55C~1.LZH");
  EXPECT_TRUE(fx.msgbox.shown.empty());
}

}  // namespace
}  // namespace sorvane
