// "d ARCHIVE [BASE\] NAME...": removes the entries the names select, with the
// same matching as extraction (selection.h). The base folder the program
// always passes means nothing here. When no name selects anything the
// archive is not touched at all; otherwise it is rewritten beside itself
// without those entries (archive_write.h) and the unmatched names are
// reported with kErrNoMatch.
#include "lha/archive/archive_write.h"
#include "lha/archive/sfx_frame.h"
#include "lha/commands/command.h"
#include "lha/commands/selection.h"
#include "lha/common/result.h"
#include "lha/format/text.h"

namespace lha {
namespace {

int run_delete(const ParsedCommand& c, CommandIo& io) {
  if (c.archive.empty()) throw Error(kErrUsage, "no archive named");
  if (c.names.empty()) throw Error(kErrUsage, "no names to delete");
  OpenedArchive a = open_archive(c.archive);
  refuse_damaged(a.archive, c.archive);
  Selection s = select_for(a.archive.entries, c);
  if (s.count == 0) return report_unmatched(s, io);

  const auto& entries = a.archive.entries;
  // A self-extracting archive keeps its program around it.
  std::optional<SfxFrame> frame;
  if (auto program = program_of(*a.file, a.archive)) frame.emplace(std::move(*program));
  uint64_t total = 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!s.chosen[i]) total += entries[i].data_offset + entries[i].packed_size - entries[i].header_offset;
  ProgressMeter pm(io.progress, total);
  ArchiveRewrite rw(c.archive);
  if (frame) frame->write_head(rw.out());
  std::string report;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (s.chosen[i])
      report += "deleted  " + printable(entries[i].path) + (entries[i].is_dir ? "/\n" : "\n");
    else
      rw.copy_entry(*a.file, entries[i], pm);
  }
  rw.write_end_mark();
  if (frame) frame->write_tail(rw.out());
  a.file.reset();  // Windows renames only over a closed file
  const bool on_disk = rw.commit();
  io.text += report;
  const int unmatched = report_unmatched(s, io);
  if (on_disk) return unmatched;
  io.problem("the new archive is in place, but its folder could not be flushed to the disk\n");
  return unmatched != kOk ? unmatched : kWarnSkipped;
}

}  // namespace

int cmd_delete(const ParsedCommand& c, CommandIo& io) { return run_delete(c, io); }

}  // namespace lha
