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
// The entry commands name one entry by its whole stored path as the listing
// gave it, with --exact: the library then acts on that entry alone (no
// wildcards, no name matched in another folder, no shortened name that
// points elsewhere once the archive has changed) or refuses. A quote cannot
// stand inside a quoted token, so a name holding one cannot be passed at all.
inline bool CanQuote(const std::string& name) { return name.find('"') == std::string::npos; }

inline std::string EntryCommand(const std::string& verb, const std::string& archive,
                                const std::string& folder, const std::string& name) {
  return verb + " --exact " + Quote(archive) + " " + Quote(folder + "\\") + " " + Quote(name);
}
inline std::string ExtractCommand(const std::string& archive, const std::string& folder,
                                  const std::string& name) {
  return EntryCommand("x -c", archive, folder, name);
}
inline std::string ExtractAllCommand(const std::string& archive, const std::string& folder) {
  return "x -c " + Quote(archive) + " " + Quote(folder + "\\") + " " + Quote("*.*");
}
inline std::string DeleteCommand(const std::string& archive, const std::string& folder,
                                 const std::string& name) {
  return EntryCommand("d", archive, folder, name);
}
inline std::string ShowCommand(const std::string& archive, const std::string& folder,
                               const std::string& name) {
  // Into a folder made empty for it: overwriting (-c) skips nothing.
  return EntryCommand("e -c -m2", archive, folder, name);
}
inline std::string AddCommand(const std::string& archive, const std::string& file) {
  return "a " + Quote(archive) + " " + Quote(file);
}
inline std::string SfxCommand(const std::string& archive, const std::string& folder) {
  return "s " + Quote(archive) + " " + Quote(folder + "\\") + " -jw2";
}
// The viewer's command line: the program (quoted only when it needs it, as
// the lookup gives it bare) and the document, whose name comes from the
// archive. UTF-16, as the library tells the document's path.
inline std::u16string ViewerCommand(const std::u16string& viewer, const std::u16string& document) {
  bool bare = viewer.find(u' ') != std::u16string::npos && viewer.front() != u'"';
  std::u16string program = bare ? u'"' + viewer + u'"' : viewer;
  return program + u" \"" + document + u'"';
}

}  // namespace sorvane
