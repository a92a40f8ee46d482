// Showing entries in the text viewer: each selected entry is extracted
// without its folders into the TMP folder and opened there. The command
// names the row's entry by its whole stored path, so only that entry lands
// there (another folder's file of the same name would overwrite it); the
// viewer opens it under its file name.
#include "archiver/commands.h"
#include "archiver/names.h"
#include "archiver/open.h"
#include "archiver/unlha.h"
#include "ops/ops.h"
#include "ops/paths.h"

namespace sorvane {

void ShowTextEntries(FormState& f) {
  IWindow& w = f.platform.window;
  ResetOutput(f);
  f.platform.pointer.SetBusy(true);
  int entries = EntryRows(f);
  std::string folder = FolderOf(f.TempTextPath);
  for (int i = 0; i < entries; ++i) {
    if (!w.ListSelected(i)) continue;
    const std::string& stored = f.EntryNames[i];
    RunForEntry(f, stored, ShowCommand(f.ArchivePath, folder, stored));
    // Started also after a failed extraction: an older copy may be there.
    // Without an associated program there is nothing to start.
    if (!f.ViewerPath.empty()) {
      f.platform.shell.StartProgram(ViewerCommand(f.ViewerPath, folder + "\\" + BaseName(stored)));
    }
  }
  f.platform.pointer.SetBusy(false);
}

}  // namespace sorvane
