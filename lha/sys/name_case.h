// Names as the file system compares them. Windows file systems ignore case
// by the system's own upper-case table over UTF-16 (NTFS keeps a copy of it;
// Wine looks names up by the same one), so É.txt and é.txt, Ａ and ａ, Ж and
// ж are one file there. Elsewhere only ASCII letters are folded: the fold
// is wanted only when Windows rules are applied off Windows (tests), and no
// POSIX file system ignores case by a table we could ask for.
#pragma once
#include <string>
#include <string_view>

namespace lha {

// name (UTF-8) in capitals as the file system folds it: two names name one
// file (case aside) exactly when their folds are equal.
std::string fold_name_case(std::string_view name);

// Whether one name (no '/' or '\\' in it) may be another file's 8.3 short
// name on Windows: only a name with a '~' can be.
inline bool may_be_short_name(std::string_view component) {
  return component.find('~') != std::string_view::npos;
}

}  // namespace lha
