// DirOf, StripSlash and the command lines built from them. "ソ" is 83 5C and
// "表" 95 5C: their second byte is a backslash byte but no backslash.
#include <gtest/gtest.h>

#include "archiver/commands.h"
#include "fakes/event_log.h"
#include "ops/paths.h"

namespace sorvane {
namespace {

// DirOf has to walk whole CP932 characters. For "C:\DATA\ソフト.LZH" the last 5C byte is inside "ソ",
// and a cut there would give "C:\DATA\" plus a stray 83. A root keeps its backslash, other folders
// lose theirs, and text without one gets one added.
TEST(Paths, DirOf) {
  struct Case { std::string path, dir; };
  for (const Case& c : std::vector<Case>{
           {"C:\\DATA\\ARC.LZH", "C:\\DATA"},
           {"C:\\ARC.LZH", "C:\\"},
           {"C:\\DATA\\", "C:\\DATA"},
           {"ARC.LZH", "ARC.LZH\\"},
           {"\\README.TXT", "\\"},
           {"", "\\"},
           {"C:\\DATA\\\x83\x5C\x83t\x83g.LZH", "C:\\DATA"},
           {"C:\\\x95\x5C\\A.LZH", "C:\\\x95\x5C"},
       }) {
    EXPECT_EQ(DirOf(c.path), c.dir) << c.path;
  }
}

// At most one backslash goes, so "C:\DATA\\" keeps its first. A path ending in "表" ends in byte 5C
// and stays as it is.
TEST(Paths, StripSlashChangesTheVariable) {
  struct Case { std::string path, stripped; };
  for (const Case& c : std::vector<Case>{
           {"C:\\", "C:"}, {"C:\\DATA", "C:\\DATA"}, {"\\", ""}, {"", ""},
           {"C:\\DATA\\\\", "C:\\DATA\\"}, {"C:\\\x95\x5C", "C:\\\x95\x5C"}}) {
    // StripSlash edits its argument as well as returning the result, so it needs a copy of the
    // const case.
    std::string v = c.path;
    EXPECT_EQ(StripSlash(v), c.stripped) << c.path;
    EXPECT_EQ(v, c.stripped) << c.path;
  }
}

// FolderOf carries no ending backslash even for a root: "C:\ARC.LZH" gives "C:", where DirOf gives
// "C:\". Callers can therefore add one without doubling it.
TEST(Paths, FolderWithOneBackslash) {
  struct Case { std::string path, folder; };
  for (const Case& c : std::vector<Case>{
           {"C:\\DATA\\ARC.LZH", "C:\\DATA\\"}, {"C:\\ARC.LZH", "C:\\"}, {"", "\\"},
           {"README.TXT", "README.TXT\\"}}) {
    EXPECT_EQ(FolderOf(c.path) + "\\", c.folder) << c.path;
  }
}

// Folder arguments get their one backslash inside the quotes, "D:\OUT" becoming "D:\OUT\". The
// commands naming a single entry carry --exact; the "*.*" one does not, since its name is a
// pattern. ViewerCommand quotes the program only when it holds a blank, but the file in each case.
TEST(Commands, EveryPathAndNameIsQuoted) {
  struct Case { std::string built, expected; };
  for (const Case& c : std::vector<Case>{
           {ListCommand("C:\\MY DATA\\A.LZH"), "l \"C:\\MY DATA\\A.LZH\" -x1"},
           {ExtractCommand("C:\\A\\ARC.LZH", "D:\\OUT", "README.TXT"),
            "x -c --exact \"C:\\A\\ARC.LZH\" \"D:\\OUT\\\" \"README.TXT\""},
           {ExtractAllCommand("C:\\A\\ARC.LZH", "D:\\OUT"),
            "x -c \"C:\\A\\ARC.LZH\" \"D:\\OUT\\\" \"*.*\""},
           {DeleteCommand("C:\\A\\ARC.LZH", "C:\\A", "OLD.TXT"),
            "d --exact \"C:\\A\\ARC.LZH\" \"C:\\A\\\" \"OLD.TXT\""},
           {ShowCommand("C:\\A\\ARC.LZH", "C:\\TEMP", "README.TXT"),
            "e -c -m2 --exact \"C:\\A\\ARC.LZH\" \"C:\\TEMP\\\" \"README.TXT\""},
           {AddCommand("C:\\X.LZH", "C:\\DATA\\NOTE.TXT"), "a \"C:\\X.LZH\" \"C:\\DATA\\NOTE.TXT\""},
           {SfxCommand("C:\\DATA\\ARC.LZH", "C:\\DATA"), "s \"C:\\DATA\\ARC.LZH\" \"C:\\DATA\\\" -jw2"},
           {ExtractCommand("", "", "-X.TXT"), "x -c --exact \"\" \"\\\" \"-X.TXT\""},
           {fakes::Utf8(ViewerCommand(u"C:\\WINDOWS\\NOTEPAD.EXE", u"C:\\TEMP\\README.TXT")),
            "C:\\WINDOWS\\NOTEPAD.EXE \"C:\\TEMP\\README.TXT\""},
           {fakes::Utf8(ViewerCommand(u"C:\\Program Files\\V.EXE", u"\\A B.TXT")),
            "\"C:\\Program Files\\V.EXE\" \"\\A B.TXT\""},
           {fakes::Utf8(ViewerCommand(u"V.EXE", u"C:\\T\\caf\u00E9\u2603.txt")),
            "V.EXE \"C:\\T\\caf\xC3\xA9\xE2\x98\x83.txt\""},
       }) {
    EXPECT_EQ(c.built, c.expected);
  }
}

}  // namespace
}  // namespace sorvane
