// The text of the self-extractor's progress label for an entry: the name as
// listings and messages show it, a control or bidirectional character as '?'
// ("report\u202Efdp.exe" would read "reportexe.pdf"), in UTF-16 for the label.
#pragma once
#include <string>
#include <string_view>

#include "lha/format/text.h"
#include "lha/sys/utf16_win32.h"

namespace lha::sfx {

inline std::wstring progress_label(std::string_view name) { return widen(printable(name)); }

}  // namespace lha::sfx
