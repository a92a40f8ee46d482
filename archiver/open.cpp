// OpenArchive and ListArchive. The text area is emptied before each listing
// so a listing that writes nothing shows nothing of an earlier one; when the
// text did not fit, the library says how much room it needs and the call is
// made once more with that room (the library keeps the cut listing for it,
// so the archive is not read again), so an archive of any size lists whole.
#include "archiver/open.h"

#include "archiver/commands.h"
#include "archiver/listing.h"
#include "archiver/outside_path.h"
#include "archiver/unlha.h"
#include "form/texts.h"

namespace sorvane {

void OpenArchive(FormState& f) {
  CommonDialog& d = f.CMDialog1;
  d.Filter = texts::kOpenFilter;
  d.FileName = texts::kLzhPattern;
  d.DialogTitle = texts::kOpenTitle;
  d.FilterIndex = 1;
  d.Flags = 6;  // hide read-only (4) + overwrite prompt (2)
  d.CancelError = true;
  d.MaxFileSize = 1024;
  int err = f.platform.dialog.ShowOpen(d);
  if (err == 0) {
    if (!TakeChosenPath(f, d)) return;  // said why; the open archive stays
    f.ArchivePath = d.FileName;
  } else if (err == kCancelError) {
    f.ArchivePath.clear();
  }
  if (f.ArchivePath.empty()) return;
  f.Prefixes.Clear();
  ListArchive(f);
}

void ListArchive(FormState& f) {
  Platform& pf = f.platform;
  pf.window.SetCaption(texts::kCaptionPrefix + f.ArchivePath);
  pf.window.ListClear();
  f.EntryNames.clear();
  ResetOutput(f);
  pf.pointer.SetBusy(true);

  std::string command = ListCommand(f.ArchivePath);
  if (RunUnLha(f, command) == kOutputCut) {
    uint32_t need = pf.archiver.OutputNeeded();
    if (need > f.OutputSize) {
      f.OutputSize = need;
      f.OutputBuffer.assign(need, '\0');
      RunUnLha(f, command);
    }
  }
  pf.clipboard.SetText(OutputText(f.OutputBuffer));
  ParseListing(f);
  pf.pointer.SetBusy(false);
}

void ParseListing(FormState& f) {
  Listing l = ParseListingText(OutputText(f.OutputBuffer), f.Prefixes,
                               f.platform.system.ThousandsSeparator());
  f.platform.window.ListAddRows(l.rows);
  f.EntryNames.insert(f.EntryNames.end(), l.names.begin(), l.names.end());
}

int EntryRows(FormState& f) {
  int rows = f.platform.window.ListCount();
  return rows < static_cast<int>(f.EntryNames.size()) ? rows : static_cast<int>(f.EntryNames.size());
}

}  // namespace sorvane
