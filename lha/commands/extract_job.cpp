// Writing one file of an extraction; see extract_job.h.
#include "lha/commands/extract_job.h"

#include "lha/format/entry_time.h"
#include "lha/format/safepath.h"
#include "lha/format/text.h"

namespace lha {

// What went wrong (and where on disk, when it is about a
// place there), then the entry as stored, as the listing shows it.
std::string error_line(const Error& err, const Entry& e) {
  const bool data = err.code() == kErrData || err.code() == kErrUnsupported;
  return (data ? data_error_text(err) : std::string(err.what())) + ": " + printable(e.path) + "\n";
}

namespace {

// Decodes the job's entry into a new file and names it: the one place a
// file is written. Throws Error.
void write_file(FileJob& job, File& archive, std::vector<uint8_t>& buf, Tracker& tracker,
                bool overwrite) {
  const Entry& e = *job.entry;
  const int64_t mtime = entry_utc_time(e);
  bool replace = false;
  if (job.check) {
    FileInfo st = job.dir->look(job.name);
    // Another file answers to the name (an 8.3 short name): it is not ours
    // to replace, so the name counts as taken.
    if (st.alias) st = FileInfo{};
    if (st.is_symlink)
      throw Error(kErrUnsafePath, "refused (will not replace the symbolic link " + job.shown + ")");
    if (st.exists && st.is_dir)
      throw Error(kErrWrite, "cannot write (a folder is in the way: " + job.shown + ")");
    // Only a strictly newer file is kept: the same entry extracted again
    // (a viewer's scratch copy, say) replaces itself quietly, and so does
    // an entry without a date.
    if (st.exists && !overwrite && entry_has_time(e) && st.mtime > mtime) {
      job.code = kWarnSkipped;
      if (job.say) job.lines.add("skipped (" + job.shown + " is newer): " + printable(e.path) + "\n", false);
      return;
    }
    replace = st.exists;
  }
  fs::FsError err;
  std::unique_ptr<fs::NewFile> out = job.dir->new_file(e.unix_mode ? *e.unix_mode : 0666, &err);
  if (!out) {
    size_t cut = job.shown.find_last_of(kWindowsPathRules ? "/\\" : "/");
    std::string folder = cut == std::string::npos ? "." : job.shown.substr(0, cut + 1);
    throw Error(kErrWrite, "cannot create a file in " + folder + " (" + err.reason + ")");
  }
  ForkFilter sink(e, *out);
  decode_entry(archive, e, buf, tracker, [&](const uint8_t* p, size_t n) {
    try {
      sink.write(p, n);
    } catch (const Error& failure) {  // the system's reason alone: say where
      throw Error(kErrWrite, "cannot write " + job.shown + " (" + failure.what() + ")");
    }
  });
  if (entry_has_time(e)) out->set_mtime(mtime);
  if (!out->place(job.name, replace, e.dos_attr & 0x27, &err)) {
    if (err.kind == fs::FsError::kExists) {  // another file has the name
      job.unplaced = std::move(out);
      return;
    }
    throw Error(kErrWrite, "cannot write " + job.shown + " (" + err.reason + ")");
  }
  job.written = true;
  if (job.say) job.lines.add("extracted: " + job.shown + job.note + "\n", false);
}

}  // namespace

void run_job(FileJob& job, File& archive, std::vector<uint8_t>& buf, Tracker& tracker,
             bool overwrite) {
  try {
    write_file(job, archive, buf, tracker, overwrite);
  } catch (const Error& err) {
    job.code = err.code();
    job.lines.add(error_line(err, *job.entry), true);
  } catch (const std::exception& err) {
    job.code = kErrInternal;
    job.lines.add(std::string("internal error: ") + err.what() + ": " + printable(job.entry->path) + "\n",
                  true);
  }
}

}  // namespace lha
