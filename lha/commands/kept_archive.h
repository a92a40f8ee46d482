// An archive kept between commands. The window sends one command per row
// ("x --exact" or "d --exact" naming one entry), and each would otherwise
// walk every header of the archive again and build its --exact spellings
// anew: for 2,000 rows, 2,000 walks of 2,000 headers. A caller that keeps
// an ArchiveKeeper (the DLL) has the headers read once; a later command is
// served from them while the file is the one they came from. That is told
// by the stamp of the open handle the command then reads from (identity,
// size, times at full resolution: fs.h), so a file changed or replaced by
// anyone between two commands is read again. A deletion rewrites the file
// and hands its new contents back (rewritten), so the next row does not
// read it either.
//
// The file itself can be kept open too, until release_file(): under Wine
// the open, the first look at the handle and the close are three round
// trips to its server, a quarter of what a row costs on a machine of many
// cores. While held it is opened so that no Windows program can rename,
// delete or replace it (open_read_held); a later command then needs only
// its stamp and the word of the path (File::named_by) that it names it
// still. The caller releases it soon after the last command of a run.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "lha/commands/selection.h"
#include "lha/sys/write_lock.h"

namespace lha {

// The writers' lock of path for a writing command (archive_write.h,
// lock_writers), its wait told on io as a problem line unless -m2 and to
// io.progress. Taken before the archive is read, and so before a kept
// archive is checked against the file: a row command never writes from
// headers another writer has replaced. The keeper lets go of the file it
// holds first, or a Windows writer being waited for could not rename its
// new archive over it.
std::unique_ptr<WriteLock> lock_for_writing(const ParsedCommand& c, CommandIo& io,
                                            const std::string& path);

class ArchiveKeeper {
 public:
  // Larger archives are read every time rather than held between commands.
  static constexpr size_t kMaxEntries = size_t{1} << 17;

  // path opened for reading, with its archive: the kept one when the file's
  // stamp is the one it was read under, else read now (and kept). Errors as
  // open_archive.
  OpenedArchive open(const std::string& path);

  // The --exact spellings of the archive this keeper lent out (entries),
  // built once; nullptr when it holds none.
  const ExactNames* exact_names(const std::vector<Entry>& entries, Charset io_charset);

  // a's command rewrote the file, and a.archive now holds what it holds with
  // `gone` (by the old indexes) left out; kept under the file's new stamp.
  // When that cannot be told the archive is dropped, to be read again.
  void rewritten(OpenedArchive& a, const std::vector<bool>& gone);

  // Drops what is kept (a command is about to change the archive).
  void forget();

  // Closes the file held open between commands, if any; the archive stays
  // kept, checked against the file's stamp when it is next opened.
  void release_file() { held_.reset(); }
  bool holds_file() const { return held_ != nullptr; }

  // Header walks so far: what the kept archive saves.
  size_t walks() const { return walks_; }

 private:
  friend struct OpenedArchive;
  void take_back(Archive&& archive, std::unique_ptr<File> file);

  struct Kept {
    std::string path;
    FileStamp stamp;
    Archive archive;  // moved out while lent
    std::optional<ExactNames> names;
    bool lent = false;
  };
  std::optional<Kept> kept_;
  std::unique_ptr<File> held_;  // kept_'s file, open, while not lent
  size_t walks_ = 0;
};

}  // namespace lha
