// "t" (test) and "p" (print): every selected entry decoded and checked; "p"
// also writes the bytes to standard output as they come.
#include <string>
#include <vector>

#include "lha/commands/command.h"
#include "lha/commands/entry_decode.h"
#include "lha/commands/selection.h"
#include "lha/common/result.h"
#include "lha/format/text.h"

namespace lha {

namespace {

// t decodes and checks; p also writes each file's bytes to `out` as they
// come, so no entry is ever held whole, and reports only problems.
int decode_selected(const ParsedCommand& c, CommandIo& io, OutStream* out) {
  OpenedArchive a = open_archive(c.archive);
  const auto& entries = a.archive.entries;
  Selection sel = select_for(entries, c);
  Outcome result;
  result.add(report_unmatched(sel, io));
  auto skipped = [&](const Entry& e) {
    return is_link(e) || (out ? is_folder(e) : e.is_dir && e.original_size == 0);
  };
  uint64_t total = 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if (sel.chosen[i] && !skipped(entries[i])) total += entries[i].original_size;
  Tracker tracker(io.progress, total);
  std::vector<uint8_t> buf(kChunk);
  size_t tested = 0, bad = 0;
  bool quiet = out || c.has("m2");
  for (size_t i = 0; i < entries.size() && !tracker.cancelled(); ++i) {
    const Entry& e = entries[i];
    if (!sel.chosen[i] || skipped(e)) continue;
    ++tested;
    try {
      if (out) {
        ForkFilter sink(e, *out);
        decode_entry(*a.file, e, buf, tracker, [&](const uint8_t* p, size_t n) { sink.write(p, n); });
      } else {
        decode_entry(*a.file, e, buf, tracker, [](const uint8_t*, size_t) {});
      }
      if (!quiet) io.text += "ok: " + printable(e.path) + "\n";
    } catch (const Error& err) {
      ++bad;
      io.problem(data_error_text(err) + ": " + printable(e.path) + "\n");
      result.add(err.code());
      if (err.code() == kErrWrite) break;  // the output is gone: nothing more can be printed
    }
  }
  if (tracker.cancelled()) {
    io.problem("cancelled\n");
    result.add(kErrCancelled);
  }
  if (!quiet)
    io.text += std::to_string(tested) + " tested, " + std::to_string(bad) + " with errors\n";
  // Not damage, but t says what it did not test.
  if (!out && a.archive.trailing > 0)
    io.text += "note: " + std::to_string(a.archive.trailing) +
               " bytes after the end of the archive hold no entry\n";
  report_damage(a.archive, io, result);
  return result.code();
}

}  // namespace

int cmd_test(const ParsedCommand& c, CommandIo& io) { return decode_selected(c, io, nullptr); }

int cmd_print(const ParsedCommand& c, CommandIo& io) {
  if (!io.data)
    throw Error(kErrUnsupported, "p prints to standard output, which this interface does not have");
  return decode_selected(c, io, io.data);
}

}  // namespace lha
