// Adding the files named on the command line to an archive the user picks,
// one command per file. Runs at start-up before the window shows, so it sets
// no pointer of its own (the library shows its busy cursor).
#include "archiver/commands.h"
#include "archiver/outside_path.h"
#include "archiver/unlha.h"
#include "form/texts.h"
#include "ops/ops.h"
#include "ops/paths.h"

namespace sorvane {

void AddFiles(FormState& f) {
  CommonDialog& d = f.CMDialog1;
  d.Filter = texts::kAddFilter;
  d.FileName = texts::kLzhPattern;
  d.DefaultExt = texts::kAddDefaultExt;
  // The first file's folder: the dialog wants a folder, not a file.
  d.InitDir = f.ArgFiles.empty() ? std::string() : FolderOf(f.ArgFiles.front()) + "\\";
  d.DialogTitle = texts::kAddTitle;
  d.FilterIndex = 1;
  d.Flags = 4;  // hide read-only; no question before an existing file
  d.CancelError = true;
  if (f.platform.dialog.ShowSave(d) != 0 || !TakeChosenPath(f, d)) return;
  for (const std::string& file : f.ArgFiles) RunOrReport(f, AddCommand(d.FileName, file));
}

}  // namespace sorvane
