// Name matching for command lines: DOS-style wildcards over UTF-8 names and
// the rule that decides whether a command-line name selects an entry.
#pragma once
#include <string>
#include <string_view>

#include "lha/format/header.h"

namespace lha {

// '*' matches any run of characters, '?' exactly one (a whole UTF-8
// character); neither crosses a '/'. A pattern ending in ".*" also matches a
// name without a dot, so "*.*" matches everything, as on DOS. fold_case
// compares ASCII letters without case.
bool wildcard_match(std::string_view pattern, std::string_view name, bool fold_case);

// True for "*", "*.*" and the like: patterns that select every entry.
bool matches_everything(std::string_view pattern);

// A command-line name in the form the matcher wants: '\' becomes '/', a
// leading "./" or "/" goes.
std::string normalize_name_pattern(std::string_view name);

// Names of archives from DOS and Windows compare without case; Unix ones
// keep it.
inline bool entry_folds_case(const Entry& e) { return e.os_id != 'U'; }

// Does the (normalized) pattern select the entry? A pattern without a folder
// part is matched against the entry's file name (a folder's own name for a
// folder entry) and the names of the folders it lies in; one with folders
// against the stored path. Either way a folder the pattern matches brings
// everything inside it.
bool name_selects(std::string_view pattern, const Entry& e);

// The last component of a '/'-separated path, ignoring a trailing '/'.
std::string_view last_component(std::string_view path);

}  // namespace lha
