// Running one command through UnLha with the form's text area.
#pragma once
#include <string>

#include "form/state.h"

namespace sorvane {

// Sets OutputSize to the usual room and empties OutputBuffer (all NULs, no
// text): the state every menu command starts its archiver work from.
void ResetOutput(FormState& f);

// Runs command with OutputBuffer/OutputSize as they stand; returns UnLha's code.
int RunUnLha(FormState& f, const std::string& command);

// A command whose text nobody reads has failed unless it returned 0; a cut of
// that unread text is no failure of the command.
inline bool CommandFailed(int code) { return code != 0 && code != kOutputCut; }

// Runs command and shows "err" when it failed; returns whether it succeeded.
bool RunOrReport(FormState& f, const std::string& command);

// The same for a command on the entry `name`; a name that no command line
// can carry (CanQuote) is not run and fails the same way.
bool RunForEntry(FormState& f, const std::string& name, const std::string& command);

}  // namespace sorvane
