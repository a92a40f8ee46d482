// Showing entries in the text viewer. Each selected entry is extracted,
// without its folders, into a folder of its own made fresh inside the TMP
// folder, and the viewer is started only on the file that command wrote
// there: the TMP folder is shared with every other program, and a file of
// the same name already in it (newer, so the extraction would skip, or
// planted by an earlier archive) must never be what the user reads. As
// nothing was there before, the command may overwrite (-c) and the entry is
// never skipped for an older copy. The file is named by the library for the
// same command line: the name it really got, which the stored name may not
// spell in CP932 ("??.txt") and the extraction rules may have changed
// ("_CON.txt").
#include "archiver/commands.h"
#include "archiver/listing.h"
#include "archiver/open.h"
#include "archiver/unlha.h"
#include "form/texts.h"
#include "ops/ops.h"
#include "ops/paths.h"

namespace sorvane {

namespace {

std::u16string Backslashed(std::u16string s) {
  for (char16_t& c : s) {
    if (c == u'/') c = u'\\';
  }
  return s;
}

// The file the show command wrote into `folder`, or "" when it wrote none:
// the folder was empty, so a file there is this command's.
std::u16string WrittenFile(FormState& f, const std::string& folder, const std::string& command) {
  Platform& pf = f.platform;
  const std::u16string path = pf.archiver.TargetPath(command);
  const std::u16string in = Backslashed(pf.system.Widen(folder + "\\"));
  const std::u16string at = Backslashed(path);
  if (at.size() <= in.size() || at.compare(0, in.size(), in) != 0 ||
      at.find(u'\\', in.size()) != std::u16string::npos || !pf.system.FileExists(path)) {
    return {};
  }
  return path;
}

// Extracts the row's entry into a fresh folder and opens it in the viewer,
// or says why it cannot; false when the viewer could not be started, which
// it will not be for the next rows either.
bool ShowEntry(FormState& f, const std::string& temp, const std::string& stored,
               const std::string& shown) {
  Platform& pf = f.platform;
  std::string folder;
  std::u16string path;
  if (!CanQuote(stored)) {
    pf.msgbox.Show(texts::kErr);  // as for a command that failed
  } else if (!f.TempTextPath.empty() && !(folder = pf.system.MakeViewFolder(temp)).empty()) {
    std::string command = ShowCommand(f.ArchivePath, folder, stored);
    if (RunOrReport(f, command)) path = WrittenFile(f, folder, command);
  }
  if (path.empty()) {
    pf.msgbox.Show(std::string(texts::kCannotShow) + "\n" + shown);
    return true;
  }
  if (f.ViewerPath.empty() ||
      !pf.shell.StartProgram(ViewerCommand(pf.system.Widen(f.ViewerPath), path), folder)) {
    pf.msgbox.Show(texts::kViewerNotStarted);
    return false;
  }
  return true;
}

}  // namespace

void ShowTextEntries(FormState& f) {
  IWindow& w = f.platform.window;
  ResetOutput(f);
  f.platform.pointer.SetBusy(true);
  int entries = EntryRows(f);
  const std::string temp = FolderOf(f.TempTextPath);
  for (int i = 0; i < entries; ++i) {
    if (!w.ListSelected(i)) continue;
    if (!ShowEntry(f, temp, f.EntryNames[i], RowEntryName(w.ListText(i)))) break;
  }
  f.platform.pointer.SetBusy(false);
}

}  // namespace sorvane
