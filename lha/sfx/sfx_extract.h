// What both self-extracting programs do: find themselves, read their
// options, and extract the archive appended to them with the engine's own
// extraction (its path checks, its CRC checks, files put in place only
// when whole).
#pragma once
#include <string>
#include <vector>

#include "lha/common/progress.h"

namespace lha::sfx {

struct Options {
  std::string folder;   // -d FOLDER (or /d): extract there without asking
  bool quiet = false;   // -q (or /q): show nothing
  bool help = false;    // -h, -?, /?
  std::string error;    // a bad command line, said in English
};

// args without the program's own name.
Options parse_options(const std::vector<std::string>& args);

// The running program's own path (UTF-8) and its folder.
std::string self_path();
std::string folder_of(const std::string& path);
// The current folder's full path (UTF-8), for messages.
std::string current_folder();

struct Outcome {
  int code = 0;       // the engine's result code
  std::string text;   // one line per entry, UTF-8
  size_t files = 0;   // entries written
};

// Extracts every entry of the archive in `self` under `folder` (empty: the
// current folder), replacing files that are there, but never the running
// program itself: an entry that would land on it is left out, with a line
// that says so, and the code is then at least kWarnSkipped.
Outcome extract_all(const std::string& self, const std::string& folder, Progress* progress);

}  // namespace lha::sfx
