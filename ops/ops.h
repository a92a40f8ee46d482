// The archive commands of the File and popup menus, and adding the files of
// the command line. Each works on the form's state like a private procedure
// of the window.
#pragma once
#include "form/state.h"

namespace sorvane {

void ExtractSelected(FormState& f);
void ExtractAll(FormState& f);
void DeleteSelected(FormState& f);
void ShowTextEntries(FormState& f);
void AddFiles(FormState& f);  // the ArgFiles paths
void File_Exe(FormState& f);  // the self-extracting executable

}  // namespace sorvane
