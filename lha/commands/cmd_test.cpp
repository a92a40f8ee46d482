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

// What t and p leave out: links, and for p folders, for t empty folders.
bool passed_over(const Entry& e, bool printing) {
  return is_link(e) || (printing ? is_folder(e) : e.is_dir && e.original_size == 0);
}

// One entry decoded and checked (and written to out, for p), its line added.
class EntryChecker {
 public:
  EntryChecker(const ParsedCommand& c, CommandIo& io, OutStream* out, uint64_t total)
      : io_(io),
        out_(out),
        quiet_(out || c.has("m2")),
        tracker_(io.progress, total),
        buf_(kChunk) {}

  bool stopped() const { return tracker_.cancelled() || output_gone_; }

  void check(File& f, const Entry& e) {
    if (walked_) names_ += name_problem(e);
    if (stopped() || passed_over(e, out_)) return;
    ++tested_;
    try {
      if (out_) {
        ForkFilter sink(e, *out_);
        decode_entry(f, e, buf_, tracker_, [&](const uint8_t* p, size_t n) { sink.write(p, n); });
      } else {
        decode_entry(f, e, buf_, tracker_, [](const uint8_t*, size_t) {});
      }
      // A short level-0 header stores no CRC: the data decoded to its size
      // is all there is to check.
      if (!quiet_)
        io_.text += "ok: " + printable(e.path) + (e.crc ? "\n" : " (no CRC stored: decoded whole)\n");
    } catch (const Error& err) {
      ++bad_;
      io_.problem(data_error_text(err) + ": " + printable(e.path) + "\n");
      result_.add(err.code());
      if (err.code() == kErrWrite) output_gone_ = true;  // nothing more can be printed
    }
  }

  // The closing lines; the result, with the damage of a.
  int finish(const Archive& a) {
    if (tracker_.cancelled()) {
      io_.problem("cancelled\n");
      result_.add(kErrCancelled);
    }
    if (!quiet_)
      io_.text += std::to_string(tested_) + " tested, " + std::to_string(bad_) + " with errors\n";
    // Not damage, but t says what it did not test.
    if (!out_ && a.trailing > 0)
      io_.text += "note: " + std::to_string(a.trailing) +
                  " bytes after the end of the archive hold no entry\n";
    if (!names_.empty()) io_.problem(names_);
    report_damage(a, io_, result_);
    return result_.code();
  }

  Outcome& result() { return result_; }
  // The entries come from a walk that keeps none: their name problems are
  // collected here, as report_damage cannot see them.
  void walked() { walked_ = true; }

 private:
  CommandIo& io_;
  OutStream* out_;
  bool quiet_;
  Tracker tracker_;
  std::vector<uint8_t> buf_;
  size_t tested_ = 0, bad_ = 0;
  bool output_gone_ = false, walked_ = false;
  std::string names_;
  Outcome result_;
};

// Every entry: checked as the walk reaches it, none kept. With a progress
// sink the headers are walked once before, for the total.
int decode_walked(const ParsedCommand& c, CommandIo& io, OutStream* out) {
  std::unique_ptr<File> file = open_archive_file(c.archive);
  try {
    uint64_t total = 0;
    if (io.progress)
      walk_archive(*file, [&](const Entry& e) {
        if (!passed_over(e, out)) total += e.original_size;
      });
    EntryChecker checker(c, io, out, total);
    checker.walked();
    Archive a = walk_archive(*file, [&](const Entry& e) {
      checker.check(*file, e);
      if (io.text.size() >= kTextFlushAt) io.flush_text();
    });
    return checker.finish(a);
  } catch (const Error& e) {  // the walk's: check() keeps the entries' own
    rethrow_for(c.archive, e);
  }
}

// t decodes and checks; p also writes each file's bytes to `out` as they
// come, so no entry is ever held whole, and reports only problems.
int decode_selected(const ParsedCommand& c, CommandIo& io, OutStream* out) {
  if (selects_everything(c)) return decode_walked(c, io, out);
  OpenedArchive a = open_archive(c);
  const auto& entries = a.archive.entries;
  Selection sel = select_for(a, c);
  uint64_t total = 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if (sel.chosen[i] && !passed_over(entries[i], out)) total += entries[i].original_size;
  EntryChecker checker(c, io, out, total);
  checker.result().add(report_unmatched(sel, io));
  for (size_t i = 0; i < entries.size() && !checker.stopped(); ++i)
    if (sel.chosen[i]) checker.check(*a.file, entries[i]);
  return checker.finish(a.archive);
}

}  // namespace

int cmd_test(const ParsedCommand& c, CommandIo& io) { return decode_selected(c, io, nullptr); }

int cmd_print(const ParsedCommand& c, CommandIo& io) {
  if (!io.data)
    throw Error(kErrUnsupported, "p prints to standard output, which this interface does not have");
  return decode_selected(c, io, io.data);
}

}  // namespace lha
