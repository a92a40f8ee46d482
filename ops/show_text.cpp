// Showing entries in the text viewer: each selected entry is extracted
// without its folders into the TMP folder and opened there. The name is the
// row's stored one, not the shortened form the list shows.
#include "archiver/commands.h"
#include "archiver/open.h"
#include "archiver/names.h"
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
    std::string name = BaseName(f.EntryNames[i]);
    RunOrReport(f, ShowCommand(f.ArchivePath, folder, name));
    // Started also after a failed extraction: an older copy may be there.
    // Without an associated program there is nothing to start.
    if (!f.ViewerPath.empty()) {
      f.platform.shell.StartProgram(ViewerCommand(f.ViewerPath, folder + "\\" + name));
    }
  }
  f.platform.pointer.SetBusy(false);
}

}  // namespace sorvane
