// The form's side of the UnLha call: its text area and the "err" report.
#include "archiver/unlha.h"

#include "archiver/commands.h"
#include "form/texts.h"

namespace sorvane {

void ResetOutput(FormState& f) {
  f.OutputSize = kOutputRoom;
  f.OutputBuffer.assign(f.OutputSize, '\0');
}

int RunUnLha(FormState& f, const std::string& command) {
  return f.platform.archiver.UnLha(command, f.OutputBuffer, f.OutputSize);
}

bool RunOrReport(FormState& f, const std::string& command) {
  if (!CommandFailed(RunUnLha(f, command))) return true;
  f.platform.msgbox.Show(texts::kErr);
  return false;
}

bool RunForEntry(FormState& f, const std::string& name, const std::string& command) {
  if (CanQuote(name)) return RunOrReport(f, command);
  f.platform.msgbox.Show(texts::kErr);
  return false;
}

}  // namespace sorvane
