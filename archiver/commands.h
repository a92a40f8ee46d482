// Every command line the program hands to UnLha. Paths and names are
// double-quoted: the library's tokenizer toggles on quotes (no escape
// character), never takes a quoted token for a switch, and takes a token
// ending in "\" for the base folder, so spaces and leading "-" pass safely.
// `folder` is always without its trailing backslash; the command adds it.
#pragma once
#include <string>

namespace sorvane {

inline std::string Quote(const std::string& s) { return '"' + s + '"'; }

inline std::string ListCommand(const std::string& archive) {
  return "l " + Quote(archive) + " -x1";
}
inline std::string ExtractCommand(const std::string& archive, const std::string& folder,
                                  const std::string& name) {
  return "x -c " + Quote(archive) + " " + Quote(folder + "\\") + " " + Quote(name);
}
inline std::string ExtractAllCommand(const std::string& archive, const std::string& folder) {
  return ExtractCommand(archive, folder, "*.*");
}
inline std::string DeleteCommand(const std::string& archive, const std::string& folder,
                                 const std::string& name) {
  return "d " + Quote(archive) + " " + Quote(folder + "\\") + " " + Quote(name);
}
inline std::string ShowCommand(const std::string& archive, const std::string& folder,
                               const std::string& name) {
  return "e -m2 " + Quote(archive) + " " + Quote(folder + "\\") + " " + Quote(name);
}
inline std::string AddCommand(const std::string& archive, const std::string& file) {
  return "a " + Quote(archive) + " " + Quote(file);
}
inline std::string SfxCommand(const std::string& archive, const std::string& folder) {
  return "s " + Quote(archive) + " " + Quote(folder + "\\") + " -jw2";
}
// The viewer's command line: the program (quoted only when it needs it, as
// the lookup gives it bare) and the document, whose name comes from the archive.
inline std::string ViewerCommand(const std::string& viewer, const std::string& document) {
  bool bare = viewer.find(' ') != std::string::npos && viewer.front() != '"';
  return (bare ? Quote(viewer) : viewer) + " " + Quote(document);
}

}  // namespace sorvane
