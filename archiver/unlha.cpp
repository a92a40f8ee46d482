// The form's side of the UnLha call: its text area and the "err" report.
#include "archiver/unlha.h"

#include "app/texts.h"

namespace sorvane {

void ResetOutput(FormState& f) {
  f.OutputSize = kOutputRoom;
  f.OutputBuffer.assign(f.OutputSize, '\0');
}

int RunUnLha(FormState& f, const std::string& command) {
  return f.platform.archiver.UnLha(command, f.OutputBuffer, f.OutputSize);
}

void ReportFailure(FormState& f) { f.platform.msgbox.Show(texts::kErr); }

bool RunOrReport(FormState& f, const std::string& command) {
  if (!CommandFailed(RunUnLha(f, command))) return true;
  ReportFailure(f);
  return false;
}

}  // namespace sorvane
