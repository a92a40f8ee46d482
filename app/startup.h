// Start-up: the text viewer, the TMP path, the library's busy cursor, and
// the command line (one archive is listed, anything else is added).
#pragma once
#include <string>
#include <vector>

#include "form/state.h"

namespace sorvane {

// Cuts full paths out of text at their drive-letter colons: each path runs
// from the letter before its colon to two characters before the next colon
// (the separator and the next drive letter). Counts characters, a
// surrogate pair as one.
std::vector<std::u16string> SplitCommandLine(const std::u16string& text);

// The command line as start-up reads it: quotes dropped (a path with spaces
// comes quoted), blanks at either end trimmed.
std::u16string UnquoteCommandLine(const std::u16string& raw);

// Upper-cases the ASCII letters, leaving double-byte characters whole.
std::string UpperSjis(const std::string& s);

void StartUp(FormState& f);

}  // namespace sorvane
