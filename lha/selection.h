// What the reading commands (l v x e t) share: opening the archive, turning
// the command-line names into the set of entries they select, and adding up
// the result codes of many entries.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "lha/archive.h"

namespace lha {

struct OpenedArchive {
  std::unique_ptr<File> file;
  Archive archive;
};

// Throws lha::Error(kErrOpenArchive) naming the path, or kErrNotArchive.
OpenedArchive open_archive(const std::string& path);

struct Selection {
  std::vector<bool> chosen;            // by entry index
  std::vector<std::string> unmatched;  // names that selected nothing
  size_t count = 0;
};

// No names, or a "*.*", selects everything. Each name selects the entries it
// matches (name_selects); a name that matches none directly selects the
// entries whose shown name (entry_aliases) equals it. The program sends a
// name with spaces unquoted, so when a name is left unmatched the names
// joined by single spaces are tried as one name as well.
Selection select_entries(const std::vector<Entry>& entries, const std::vector<std::string>& names);

// Result codes of a command over many entries: the first error stays; a
// warning is kept only while there is no error.
class Outcome {
 public:
  void add(int code) {
    if (code == 0) return;
    bool is_error = (code & 0x8000) != 0;
    if (is_error ? (code_ & 0x8000) == 0 : code_ == 0) code_ = code;
  }
  int code() const { return code_; }

 private:
  int code_ = 0;
};

// One "no entry matches NAME" line per unmatched name; kErrNoMatch if any.
int report_unmatched(const Selection& s, std::string& text);

}  // namespace lha
