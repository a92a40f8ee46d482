// Making a self-extracting executable of the open archive: the user picks a
// file name and only its folder reaches the library.
#include "archiver/commands.h"
#include "archiver/unlha.h"
#include "form/texts.h"
#include "ops/ops.h"
#include "ops/paths.h"

namespace sorvane {

void File_Exe(FormState& f) {
  // The archive's name up to its first dot, then EXE; the first dot counts
  // even in a folder name.
  size_t dot = f.ArchivePath.find('.');
  std::string proposed =
      (dot == std::string::npos ? std::string() : f.ArchivePath.substr(0, dot + 1)) + "EXE";
  if (ShowSaveDialog(f, proposed, texts::kExeFilter, FolderOf(f.ArchivePath) + "\\",
                     texts::kExeTitle)
          .empty()) {
    return;
  }
  ResetOutput(f);
  f.platform.pointer.SetBusy(true);
  RunOrReport(f, SfxCommand(f.ArchivePath, FolderOf(f.CMDialog1.FileName)));
  f.platform.pointer.SetBusy(false);
}

}  // namespace sorvane
