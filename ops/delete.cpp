// Deleting the selected entries: one command per row, then the rows leave
// the list (and their stored names with them) whether or not the command
// succeeded; the archive is not listed again. The folder part comes from the
// last file dialog's name, though a deletion needs none.
#include "archiver/commands.h"
#include "archiver/open.h"
#include "archiver/listing.h"
#include "archiver/unlha.h"
#include "ops/ops.h"
#include "ops/paths.h"

namespace sorvane {

void DeleteSelected(FormState& f) {
  IWindow& w = f.platform.window;
  ResetOutput(f);
  f.platform.pointer.SetBusy(true);
  int entries = EntryRows(f);
  for (int i = 0; i < entries; ++i) {
    if (!w.ListSelected(i)) continue;
    RunOrReport(f, DeleteCommand(f.ArchivePath, FolderOf(f.CMDialog1.FileName),
                                 RowEntryName(w.ListText(i))));
  }
  // Backwards, so a removal moves no row still to be looked at.
  for (int i = entries - 1; i >= 0; --i) {
    if (!w.ListSelected(i)) continue;
    w.ListRemove(i);
    f.EntryNames.erase(f.EntryNames.begin() + i);
  }
  f.platform.pointer.SetBusy(false);
}

}  // namespace sorvane
