// DirOf, StripSlash and ShowSaveDialog. Both path functions walk characters
// from the front, since a Shift-JIS string cannot be read backwards.
#include "ops/paths.h"

#include "archiver/names.h"
#include "archiver/outside_path.h"

namespace sorvane {

namespace {

// Byte position of the last backslash character, or npos.
size_t LastBackslash(const std::string& s) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < s.size(); i += CharLen(s, i)) {
    if (s[i] == '\\') last = i;
  }
  return last;
}

}  // namespace

std::string DirOf(const std::string& path) {
  size_t last = LastBackslash(path);
  std::string r = last == std::string::npos ? path + "\\" : path.substr(0, last);
  if (LastBackslash(r) == std::string::npos) r += '\\';
  return r;
}

std::string& StripSlash(std::string& path) {
  size_t last = LastBackslash(path);
  if (last != std::string::npos && last + 1 == path.size()) path.pop_back();
  return path;
}

std::string FolderOf(const std::string& path) {
  std::string d = DirOf(path);
  return StripSlash(d);
}

std::string ShowSaveDialog(FormState& f, const std::string& proposed, const std::string& filter,
                           const std::string& initial_folder, const std::string& title) {
  CommonDialog& d = f.CMDialog1;
  d.FileName = proposed;
  d.Filter = filter;
  d.InitDir = initial_folder;
  d.DialogTitle = title;
  d.FilterIndex = 1;
  d.Flags = 4;  // hide read-only; no overwrite prompt, no must-exist check
  d.CancelError = true;
  if (f.platform.dialog.ShowSave(d) != 0 || !TakeChosenPath(f, d)) return std::string();
  return d.FileName;
}

}  // namespace sorvane
