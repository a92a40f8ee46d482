// What the reading commands (l v x e t) share: opening the archive, turning
// the command-line names into the set of entries they select, and adding up
// the result codes of many entries.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lha/archive/archive.h"
#include "lha/commands/command.h"
#include "lha/common/result.h"

namespace lha {

class ArchiveKeeper;

// An archive open for reading. One that came from an ArchiveKeeper goes
// back to it when this ends (kept_archive.h).
struct OpenedArchive {
  std::unique_ptr<File> file;
  Archive archive;
  ArchiveKeeper* keeper = nullptr;  // where archive came from, or nullptr

  OpenedArchive() = default;
  OpenedArchive(OpenedArchive&& o) noexcept
      : file(std::move(o.file)), archive(std::move(o.archive)), keeper(std::exchange(o.keeper, nullptr)) {}
  OpenedArchive& operator=(OpenedArchive&& o) noexcept;
  ~OpenedArchive() { give_back(); }

 private:
  void give_back() noexcept;
};

// Throws lha::Error(kErrOpenArchive) naming the path, or kErrNotArchive.
OpenedArchive open_archive(const std::string& path);
// The same through the keeper the command came with, if any (run_command's).
OpenedArchive open_archive(const ParsedCommand& c);
// open_archive's two halves: the file opened (kErrOpenArchive), and its
// headers read (the reader's errors, naming the path).
std::unique_ptr<File> open_archive_file(const std::string& path, bool held = false);
Archive read_archive_of(File& f, const std::string& path);
// rethrow_for gives an error of a walk that keeps no entries (walk_archive)
// the path, as open_archive does.
[[noreturn]] void rethrow_for(const std::string& path, const Error& e);


struct Selection {
  std::vector<bool> chosen;            // by entry index
  std::vector<std::string> unmatched;  // names that selected nothing
  std::vector<std::string> ambiguous;  // exact names that stood for several entries
  bool exact = false;                  // chosen by --exact
  size_t count = 0;
  std::string maybe_folder;            // ParsedCommand::maybe_folder
};

// No names, or a "*.*", selects everything. Each name selects the entries it
// matches (name_selects); a name that matches none directly selects the
// entries whose shown name (entry_aliases) equals it. The program sends a
// name with spaces unquoted, so when a name is left unmatched the names
// joined by single spaces are tried as one name as well.
Selection select_entries(const std::vector<Entry>& entries, const std::vector<std::string>& names);

// --exact: each name is one entry's whole stored path, literally (no
// wildcards, no file name in any folder, no shown names, case as stored; a
// folder with or without its '/'), or that path as the listing printed it in
// the charset the command came in (so "??.txt" from a CP932 caller finds the
// UTF-8 name it stands for). A name that stands for no entry or for several
// makes the whole selection empty: nothing is done unless every name is sure.
Selection select_exact(const std::vector<Entry>& entries, const std::vector<std::string>& names,
                       Charset io_charset);

// Every spelling --exact takes for an entry, in one charset, to the entry's
// index, or to kShared when it stands for several entries.
struct ExactNames {
  static constexpr size_t kShared = SIZE_MAX;
  Charset io_charset = Charset::kUtf8;
  std::unordered_map<std::string, size_t> index;

  // The entries marked in `gone` left the archive: their spellings go and the
  // others' indexes close up. False (and nothing done) when a spelling is
  // shared, since it may then stand for one entry alone: build anew.
  bool remove(const std::vector<bool>& gone);
};
ExactNames exact_names(const std::vector<Entry>& entries, Charset io_charset);
Selection select_exact(const ExactNames& names_of, size_t entries,
                       const std::vector<std::string>& names);

// Whether c's names select every entry (none given, or one like "*.*"): then
// a command can work through the archive as it is walked, keeping no
// entries (walk_archive), and hand its text on every kTextFlushAt bytes.
bool selects_everything(const ParsedCommand& c);
inline constexpr size_t kTextFlushAt = 64 * 1024;

// What the names of c select, by --exact or by the default rules.
Selection select_for(const std::vector<Entry>& entries, const ParsedCommand& c);
// The same, with the --exact spellings a keeper has for the archive.
Selection select_for(const OpenedArchive& a, const ParsedCommand& c);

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
  // The archive is damaged: kErrDamaged takes the place of what the entries
  // gave (skips, data errors, unknown methods), which the damage may well
  // explain, but not of a failure of the command itself.
  void add_damage() {
    switch (code_) {
      case kOk: case kWarnSkipped: case kErrBadHeader: case kErrData: case kErrUnsupported:
        code_ = kErrDamaged;
        break;
      default: break;
    }
  }

 private:
  int code_ = 0;
};

// Appends the damage report of a damaged archive as problem lines (after
// everything else the command printed; never inside a listing) and adds the
// damage to result; before it, a line for each entry of a.entries whose
// UTF-16 name could not be used (see name_problem).
void report_damage(const Archive& a, CommandIo& io, Outcome& result);

// A line for an entry whose UTF-16 name is malformed, named from its other
// fields instead, or "". Damage to that name, not to the archive: it changes
// no result code. A command that walks the archive collects these itself.
std::string name_problem(const Entry& e);

// One problem line per name that selected nothing (kErrNoMatch) or, exactly,
// too much (kErrAmbiguous); the first of those codes, or kOk.
int report_unmatched(const Selection& s, CommandIo& io);

// x or e over an archive already opened, of the entries sel chooses:
// cmd_extract once it has opened and selected.
int extract_selected(const ParsedCommand& c, CommandIo& io, OpenedArchive& a, const Selection& sel);

// Where x (or e, flatten) puts entry e below base ("" or ending in a
// separator), in the system's separators, by the rule it writes by; nothing
// for an entry it passes over or refuses.
std::optional<std::string> landing_path(const Entry& e, bool flatten, const std::string& base);

}  // namespace lha
