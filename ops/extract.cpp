// Extracting the selected entries, or all of them, into a folder the user
// points at by choosing a file name in it. The totals row is never an entry.
// A row stands for its own entry: the command names its stored path, not
// the shortened name the row shows (which the dialog still proposes).
#include "archiver/commands.h"
#include "archiver/listing.h"
#include "archiver/open.h"
#include "archiver/unlha.h"
#include "form/texts.h"
#include "ops/ops.h"
#include "ops/paths.h"

namespace sorvane {

namespace {

std::string AskTarget(FormState& f, const std::string& proposed) {
  return ShowSaveDialog(f, proposed, texts::kExtractFilter, FolderOf(f.ArchivePath) + "\\",
                        texts::kExtractTitle);
}

}  // namespace

void ExtractSelected(FormState& f) {
  IWindow& w = f.platform.window;
  int entries = EntryRows(f);
  int first = 0;
  while (first < entries && !w.ListSelected(first)) ++first;
  if (first >= entries) return;

  if (AskTarget(f, RowEntryName(w.ListText(first))).empty()) return;
  ResetOutput(f);
  f.platform.pointer.SetBusy(true);
  std::string target = FolderOf(f.CMDialog1.FileName);
  for (int i = 0; i < entries; ++i) {
    if (!w.ListSelected(i)) continue;
    const std::string& name = f.EntryNames[i];
    RunForEntry(f, name, ExtractCommand(f.ArchivePath, target, name));
  }
  f.platform.pointer.SetBusy(false);
}

void ExtractAll(FormState& f) {
  IWindow& w = f.platform.window;
  std::string proposed = w.ListCount() > 0 ? RowEntryName(w.ListText(0)) : std::string();
  if (AskTarget(f, proposed).empty()) return;
  ResetOutput(f);
  f.platform.pointer.SetBusy(true);
  RunOrReport(f, ExtractAllCommand(f.ArchivePath, FolderOf(f.CMDialog1.FileName)));
  f.platform.pointer.SetBusy(false);
}

}  // namespace sorvane
