// The file-dialog and path helpers the archive commands share. Paths are
// Shift-JIS bytes; a byte 0x5C that is the second half of a double-byte
// character (as in "ソ" = 83 5C) is not a backslash.
#pragma once
#include <string>

#include "form/state.h"

namespace sorvane {

// The folder part of path, without its trailing backslash, except that a
// bare drive or empty folder gets one back ("C:\", "\"); a path without any
// backslash is taken as a folder and gets one appended.
std::string DirOf(const std::string& path);

// Removes one trailing backslash character from path, in place; returns it.
std::string& StripSlash(std::string& path);

// StripSlash(DirOf(path)): the folder without its trailing backslash.
std::string FolderOf(const std::string& path);

// Asks for a target path with CMDialog1 as a save dialog; "" on cancel or
// failure, which report nothing, and for a path with no CP932 form, which
// is said.
std::string ShowSaveDialog(FormState& f, const std::string& proposed, const std::string& filter,
                           const std::string& initial_folder, const std::string& title);

}  // namespace sorvane
