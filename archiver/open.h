// Opening an archive with the open dialog and listing it into List1.
#pragma once
#include "form/state.h"

namespace sorvane {

// The Open command: asks for the archive and lists it.
void OpenArchive(FormState& f);
// Lists ArchivePath: caption, listing command, raw text to the clipboard, rows.
void ListArchive(FormState& f);
// Adds the rows of the text in OutputBuffer to List1 and their stored names
// to EntryNames.
void ParseListing(FormState& f);

// How many rows of List1 stand for entries: all but the totals row, or all
// of them when a cut listing gave no totals row.
int EntryRows(FormState& f);

}  // namespace sorvane
