// Paths that come from outside the program (its command line, the file
// dialogs) arrive in UTF-16 and go to UnLHA.dll in CP932. Only an exact
// CP932 form may go: a best-fitted character is another path (U+00A5 "¥"
// becomes "\", U+00A6 "¦" "|") and the default '?' a wildcard that adds
// files nobody chose. A path without one goes by its 8.3 short form (plain
// ASCII, the same file) where the file system has one, else not at all.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "form/state.h"

namespace sorvane {

// The CP932 form that names path: exact, else its short form, else (for a
// file not there yet, as a save dialog may give) its folder's short form and
// its own exact name; nullopt when there is none.
std::optional<std::string> Cp932Path(ISystem& sys, const std::u16string& path);

// Each path in its CP932 form; when some have none, the message naming them
// and nullopt.
std::optional<std::vector<std::string>> Cp932PathsOrSay(FormState& f,
                                                        const std::vector<std::u16string>& paths);

// After a dialog's OK: d.FileName becomes the chosen path's CP932 form.
// Without one the message names the path, d.FileName keeps what it held and
// the answer counts as a cancel (false).
bool TakeChosenPath(FormState& f, CommonDialog& d);

}  // namespace sorvane
