// Deleting the selected entries: one command per row, naming the row's own
// entry by its stored path; then the rows whose entries are gone leave the
// list, their stored names with them. A row whose deletion failed stays, and
// stays selected: the archive still holds its entry. The archive is not
// listed again. The folder part comes from the last file dialog's name,
// though a deletion needs none.
#include <vector>

#include "archiver/commands.h"
#include "archiver/listing.h"
#include "archiver/open.h"
#include "archiver/unlha.h"
#include "ops/ops.h"
#include "ops/paths.h"

namespace sorvane {

void DeleteSelected(FormState& f) {
  IWindow& w = f.platform.window;
  ResetOutput(f);
  f.platform.pointer.SetBusy(true);
  int entries = EntryRows(f);
  std::string folder = FolderOf(f.CMDialog1.FileName);
  std::vector<bool> gone(entries, false);
  for (int i = 0; i < entries; ++i) {
    if (!w.ListSelected(i)) continue;
    const std::string& name = f.EntryNames[i];
    gone[i] = RunForEntry(f, name, DeleteCommand(f.ArchivePath, folder, name));
  }
  w.ListRemoveRows(gone);
  size_t kept = 0;
  for (size_t i = 0; i < f.EntryNames.size(); ++i) {
    if (i < gone.size() && gone[i]) continue;
    if (kept != i) f.EntryNames[kept] = std::move(f.EntryNames[i]);
    ++kept;
  }
  f.EntryNames.resize(kept);
  f.platform.pointer.SetBusy(false);
}

}  // namespace sorvane
