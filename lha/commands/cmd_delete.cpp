// "d ARCHIVE [BASE\] NAME...": removes the entries the names select, with the
// same matching as extraction (selection.h). The base folder the program
// always passes means nothing here. When no name selects anything the
// archive is not touched at all; otherwise it is rewritten beside itself
// without those entries (archive_write.h) and the unmatched names are
// reported with kErrNoMatch. A kept archive (kept_archive.h) learns what the
// file now holds. Other writers of the archive wait meanwhile (write_lock.h).
#include "lha/archive/archive_write.h"
#include "lha/archive/sfx_frame.h"
#include "lha/commands/command.h"
#include "lha/commands/kept_archive.h"
#include "lha/commands/selection.h"
#include "lha/common/result.h"
#include "lha/format/text.h"

namespace lha {
namespace {

int run_delete(const ParsedCommand& c, CommandIo& io) {
  if (c.archive.empty()) throw Error(kErrUsage, "no archive named");
  if (c.names.empty()) throw Error(kErrUsage, "no names to delete");
  const auto lock = lock_for_writing(c, io, c.archive);  // held until the new archive is in place
  OpenedArchive a = open_archive(c);
  refuse_damaged(a.archive, c.archive);
  Selection s = select_for(a, c);
  if (s.count == 0) return report_unmatched(s, io);

  std::vector<Entry>& entries = a.archive.entries;
  // A self-extracting archive keeps its program around it.
  std::optional<SfxFrame> frame;
  if (auto program = program_of(*a.file, a.archive)) frame.emplace(std::move(*program));
  auto end_of = [](const Entry& e) { return e.data_offset + e.packed_size; };
  uint64_t total = 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!s.chosen[i]) total += end_of(entries[i]) - entries[i].header_offset;
  ProgressMeter pm(io.progress, total);
  ArchiveRewrite rw(c.archive);
  if (frame) frame->write_head(rw.out());
  std::string report;
  // Neighbours that stay go across in one copy: a deletion in a large
  // archive of small entries is two copies, not thousands.
  std::vector<uint64_t> moved_to(entries.size());  // each kept header's new offset
  for (size_t i = 0; i < entries.size();) {
    if (s.chosen[i]) {
      report += "deleted  " + printable(entries[i].path) + (entries[i].is_dir ? "/\n" : "\n");
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < entries.size() && !s.chosen[j] && entries[j].header_offset == end_of(entries[j - 1]))
      ++j;
    const uint64_t from = entries[i].header_offset, to = rw.out().tell();
    for (size_t k = i; k < j; ++k) moved_to[k] = to + (entries[k].header_offset - from);
    pm.advance(entries[i].path, 0);
    rw.copy_range(*a.file, from, end_of(entries[j - 1]), entries[i].path, pm);
    i = j;
  }
  const uint64_t end = rw.out().tell();
  rw.write_end_mark();
  if (frame) frame->write_tail(rw.out());
  a.file.reset();  // Windows renames only over a closed file
  const bool on_disk = rw.commit();
  if (a.keeper) {
    // The entries left, where they now lie: the next row's command finds
    // them without reading the headers again.
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (s.chosen[i]) continue;
      Entry& e = entries[i];
      e.data_offset = moved_to[i] + (e.data_offset - e.header_offset);
      e.header_offset = moved_to[i];
      if (kept != i) entries[kept] = std::move(e);
      ++kept;
    }
    entries.resize(kept);
    a.archive.start = entries.empty() ? end : entries.front().header_offset;
    a.archive.end = end;
    a.keeper->rewritten(a, s.chosen);
  }
  io.text += report;
  const int unmatched = report_unmatched(s, io);
  if (on_disk) return unmatched;
  io.problem("the new archive is in place, but its folder could not be flushed to the disk\n");
  return unmatched != kOk ? unmatched : kWarnSkipped;
}

}  // namespace

int cmd_delete(const ParsedCommand& c, CommandIo& io) { return run_delete(c, io); }

}  // namespace lha
