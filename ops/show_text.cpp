// Showing entries in the text viewer: each selected entry is extracted
// without its folders into the TMP folder and opened there. The command
// names the row's entry by its whole stored path, so only that entry lands
// there (another folder's file of the same name would overwrite it). The
// viewer opens the file under the path the library tells for that command:
// the name the file really got, which the stored name may not spell in
// CP932 ("??.txt") and the extraction rules may have changed ("_CON.txt").
#include "archiver/commands.h"
#include "archiver/listing.h"
#include "archiver/open.h"
#include "archiver/unlha.h"
#include "form/texts.h"
#include "ops/ops.h"
#include "ops/paths.h"

namespace sorvane {

namespace {

// Opens the file of the show command (or an older copy of it) in the viewer,
// or says why it cannot; false when the viewer could not be started, which
// it will not be for the next rows either.
bool OpenInViewer(FormState& f, const std::string& stored, const std::string& command,
                  const std::string& shown) {
  Platform& pf = f.platform;
  std::u16string path = CanQuote(stored) ? pf.archiver.TargetPath(command) : std::u16string();
  if (path.empty() || !pf.system.FileExists(path)) {
    pf.msgbox.Show(std::string(texts::kCannotShow) + "\n" + shown);
    return true;
  }
  if (f.ViewerPath.empty() ||
      !pf.shell.StartProgram(ViewerCommand(pf.system.Widen(f.ViewerPath), path))) {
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
  std::string folder = FolderOf(f.TempTextPath);
  for (int i = 0; i < entries; ++i) {
    if (!w.ListSelected(i)) continue;
    const std::string& stored = f.EntryNames[i];
    std::string command = ShowCommand(f.ArchivePath, folder, stored);
    RunForEntry(f, stored, command);
    // Shown also after a failed extraction: an older copy may be there.
    if (!OpenInViewer(f, stored, command, RowEntryName(w.ListText(i)))) break;
  }
  f.platform.pointer.SetBusy(false);
}

}  // namespace sorvane
