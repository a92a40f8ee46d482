// The archive kept between commands; see kept_archive.h.
#include "lha/commands/kept_archive.h"

#include <utility>

#include "lha/archive/archive_write.h"

namespace lha {

std::unique_ptr<WriteLock> lock_for_writing(const ParsedCommand& c, CommandIo& io,
                                            const std::string& path) {
  // Taken, or no lock file to be had here: no wait, so the file may stay held.
  std::unique_ptr<WriteLock> held;
  if (try_write_lock(path, &held) != LockTry::kBusy) return held;
  if (c.keeper) c.keeper->release_file();
  const bool quiet = c.has("m2");
  return lock_writers(path, io.progress, [&](const std::string& line) {
    if (quiet) return;
    io.problem(line);
    io.flush_text();
  });
}

OpenedArchive ArchiveKeeper::open(const std::string& path) {
  OpenedArchive o;
  const bool same_path = kept_ && !kept_->lent && kept_->path == path;
  auto lend = [&] {
    o.archive = std::move(kept_->archive);
    kept_->lent = true;
    o.keeper = this;
  };
  // The file held since the last command, when the path still names it and
  // it is unchanged (its buffers then hold what the file holds).
  if (same_path && held_) {
    std::optional<FileStamp> now = held_->stamp();
    if (now && *now == kept_->stamp && held_->named_by(path)) {
      o.file = std::move(held_);
      lend();
      return o;
    }
  }
  held_.reset();
  o.file = open_archive_file(path, true);
  // Taken before the headers are read: a change while they are read shows
  // as a different stamp next time, never as a kept archive gone stale.
  std::optional<FileStamp> now = o.file->stamp();
  if (same_path && now && kept_->stamp == *now) {
    lend();
    return o;
  }
  if (kept_ && !kept_->lent) kept_.reset();
  ++walks_;
  o.archive = read_archive_of(*o.file, path);
  if (now && !kept_ && o.archive.entries.size() <= kMaxEntries) {
    kept_ = Kept{path, *now, {}, {}, true};
    o.keeper = this;
  }
  return o;
}

void ArchiveKeeper::take_back(Archive&& archive, std::unique_ptr<File> file) {
  if (!kept_ || !kept_->lent) return;  // forgotten meanwhile
  kept_->archive = std::move(archive);
  kept_->lent = false;
  held_ = std::move(file);
}

const ExactNames* ArchiveKeeper::exact_names(const std::vector<Entry>& entries, Charset io_charset) {
  if (!kept_ || !kept_->lent) return nullptr;
  std::optional<ExactNames>& names = kept_->names;
  if (!names || names->io_charset != io_charset) names = lha::exact_names(entries, io_charset);
  return &*names;
}

void ArchiveKeeper::rewritten(OpenedArchive& a, const std::vector<bool>& gone) {
  if (a.keeper != this || !kept_ || !kept_->lent) return;
  std::optional<FileStamp> now;
  std::unique_ptr<File> f = fs::open_read_held(kept_->path);
  if (f) now = f->stamp();
  // What reading the file would give: these entries from its first byte on,
  // the end mark after them, and the charset their names still decide.
  const Archive& got = a.archive;
  bool same = now && !got.entries.empty() && got.start == 0 && now->size == got.end + 1 &&
              guess_archive_charset(got.entries) == got.charset;
  if (!same) {
    a.keeper = nullptr;
    kept_.reset();
    return;
  }
  kept_->stamp = *now;
  if (kept_->names && !kept_->names->remove(gone)) kept_->names.reset();
  a.file = std::move(f);  // held from here, as if the next row had opened it
}

void ArchiveKeeper::forget() {
  kept_.reset();
  held_.reset();
}

}  // namespace lha
