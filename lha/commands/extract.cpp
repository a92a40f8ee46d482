// "x" (with folders) and "e" (without). The safety rules live here, in
// format/safepath.cpp (names) and in sys/folder_*.cpp (the calls):
//  - every path is made relative and checked (disk_path), and refused
//    past kMaxWrittenPath;
//  - nothing is written through a symbolic link: folders are walked from
//    the base one part at a time with opens that refuse a link
//    (extract_names.cpp), an existing link is never replaced by a file, and
//    an entry stored under a link of the same archive is refused;
//  - links are made last, only with a target free of control characters,
//    relative and staying inside;
//  - a file gets its name only once its bytes are complete and its CRC
//    checked (an unnamed file linked at the end, or a hidden temporary
//    renamed), so a damaged entry never leaves a partial file behind;
//  - no two entries write one name (as the file system compares names: on
//    Windows by its own case table): the later one gets a numbered name and
//    the output says so; a name is taken only by a file that was written,
//    so a broken copy leaves it to the next entry of that name; a file that
//    finds its name taken when it is put in place (another file answers to
//    it, such as a long name's 8.3 short name) gets the next numbered name,
//    and a file this run wrote is never replaced;
//  - permissions go through the umask, and a folder always keeps its
//    owner's rwx, so a stored 0000 never locks the user out;
//  - a link entry without a target is skipped, not written as a file.
//
// Speed: this thread decides, in archive order, where every entry goes and
// makes the folders; worker threads (as many as the process may use cores)
// decode and write the files, each through its own handle on the archive.
// Their lines are put back in archive order, and every decision that could
// depend on timing is taken here beforehand, so the output is the same for
// any number of threads. On one core the files are written right here. Two
// decisions wait for the workers, both rare: a name an unfinished entry
// claimed (it is free again if that entry writes nothing), and on Windows a
// file name with a '~' (it may be another file's short name, which only the
// file system can tell: such a file is written alone, in archive order).
// Folders need no such wait: this thread makes them all, and one that is
// another's short name is refused (folder_win32.cpp).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "lha/commands/command.h"
#include "lha/commands/entry_decode.h"
#include "lha/commands/extract_job.h"
#include "lha/commands/extract_names.h"
#include "lha/commands/match.h"
#include "lha/commands/selection.h"
#include "lha/common/result.h"
#include "lha/format/entry_time.h"
#include "lha/format/safepath.h"
#include "lha/format/text.h"
#include "lha/sys/name_case.h"
#include "lha/sys/spool.h"

namespace lha {

namespace {

// Worker threads: past a few the file system's own locks decide.
constexpr unsigned kMaxWorkers = 8;
// Jobs handed out but not finished (and their bytes), and entries waiting to
// be reported: enough that the workers find files of several folders to
// write at once, few enough that Cancel stops soon.
constexpr size_t kMaxInFlight = 4096, kMaxWaiting = 8192;
constexpr uint64_t kMaxInFlightBytes = 64 << 20;

// An entry's place in the output: lines of the planning thread, then the
// job's, once it is done.
struct Slot {
  Lines lines;
  int code = kOk;
  std::unique_ptr<FileJob> job;
};


struct Deferred {
  const Entry* entry;
  std::string rel;
};

std::string parent_of(std::string_view rel) {
  size_t s = rel.rfind('/');
  return s == std::string_view::npos ? std::string() : std::string(rel.substr(0, s));
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}


class Extractor {
 public:
  Extractor(const ParsedCommand& c, CommandIo& io, OpenedArchive& a)
      : io_(io),
        archive_(a),
        archive_path_(c.archive),
        flatten_(c.command == 'e'),
        overwrite_(c.has("c")),
        quiet_(c.has("m2")),
        umask_(fs::umask_bits()),
        buf_(kChunk) {
    std::string shown = c.base;
    if (!shown.empty() && shown.back() != '/' && shown.back() != '\\') shown += fs::separator();
    bool made = false;
    fs::FsError err;
    std::shared_ptr<fs::Folder> base =
        fs::open_folder(c.base.empty() ? "." : c.base, !c.base.empty(), &made, &err);
    if (!base)
      throw Error(kErrWrite, "cannot " + std::string(c.base.empty() ? "open" : "create") +
                                 " the folder " + printable(c.base.empty() ? "." : c.base) +
                                 " (" + err.reason + ")");
    if (made) {
      names_.set_made(NameTree::kRoot);
      if (!quiet_) io_.text += "created: " + printable(shown) + "\n";
    }
    walk_ = std::make_unique<FolderWalk>(std::move(base), shown, names_, kWindowsPathRules,
                                         [this](uint32_t node) { await_name(node); });
  }

  ~Extractor() { stop_workers(); }

  int run(const Selection& sel) {
    const auto& entries = archive_.archive.entries;
    uint64_t total = 0;
    size_t files = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!sel.chosen[i] || is_link(entries[i]) || is_targetless_link(entries[i])) continue;
      if (!is_folder(entries[i])) ++files;
      total += entries[i].original_size;
    }
    tracker_ = std::make_unique<Tracker>(io_.progress, total, &bytes_);
    if (!flatten_) collect_link_paths();
    if (files > 1) start_workers();

    for (size_t i = 0; i < entries.size() && !tracker_->cancelled(); ++i) {
      if (!sel.chosen[i]) continue;
      one_entry(entries[i], slots_.emplace_back());
      settle(false, entries[i].path);
    }
    settle(true, std::string());
    stop_workers();
    for (const Deferred& d : links_) make_link(*d.entry, d.rel);
    finish_folders();

    if (tracker_->cancelled()) {
      io_.problem("cancelled\n");
      result_.add(kErrCancelled);
    }
    return result_.code();
  }

 private:
  static void add_code(Slot& slot, int code) {
    Outcome o;
    o.add(slot.code);
    o.add(code);
    slot.code = o.code();
  }
  void fail(Slot& slot, int code, const std::string& status, const std::string& shown) {
    slot.lines.add(status + ": " + shown + "\n", true);
    add_code(slot, code);
  }
  // After the workers: lines go straight to the output.
  void say(int code, const std::string& status, const std::string& shown, bool problem = true) {
    if (!status.empty()) {
      if (problem)
        io_.problem(status + ": " + shown + "\n");
      else
        io_.text += status + ": " + shown + "\n";
    }
    result_.add(code);
  }

  // What the stored path says, for entries that get no file.
  static std::string stored(const Entry& e) { return printable(e.path); }

  void collect_link_paths() {
    for (const Entry& e : archive_.archive.entries) {
      if (!is_link(e)) continue;
      auto rel = disk_path(e, false, nullptr);
      if (rel && !rel->empty()) link_paths_.insert(*rel);
    }
  }

  bool under_archive_link(std::string_view rel) const {
    if (link_paths_.empty()) return false;
    for (size_t i = rel.find('/'); i != std::string_view::npos; i = rel.find('/', i + 1))
      if (link_paths_.count(rel.substr(0, i))) return true;
    return false;
  }

  void one_entry(const Entry& e, Slot& slot) {
    if (is_targetless_link(e))
      return fail(slot, kWarnSkipped, "skipped (a link without a target)", stored(e));
    std::string why;
    std::optional<std::string> rel = disk_path(e, flatten_, &why);
    if (!rel) return fail(slot, kErrUnsafePath, "refused (" + why + ")", stored(e));
    if (rel->empty()) {
      if (!is_folder(e)) fail(slot, kWarnSkipped, "skipped (no file name)", stored(e));
      return;
    }
    if (!flatten_ && under_archive_link(*rel))
      return fail(slot, kErrUnsafePath, "refused (it lies under a symbolic link)", stored(e));
    try {
      if (is_folder(e)) {
        folder_entry(e, *rel, slot);
      } else if (is_link(e)) {
        if (!symlink_target_safe(*rel, e.symlink_target, &why))
          return fail(slot, kErrUnsafePath, "refused (" + why + ")", stored(e));
        if (kWindowsPathRules) return fail(slot, kWarnSkipped, "skipped (symbolic link)", stored(e));
        links_.push_back({&e, *rel});
      } else {
        file_entry(e, *rel, slot);
      }
    } catch (const Error& err) {
      slot.lines.add(error_line(err, e), true);
      add_code(slot, err.code());
    }
  }

  void folder_entry(const Entry& e, const std::string& rel, Slot& slot) {
    if (e.original_size > 0) {
      // Check the stored data (OS/2 extended attributes); nothing is written.
      decode_entry(*archive_.file, e, buf_, *tracker_, [](const uint8_t*, size_t) {});
    }
    if (flatten_) return;
    FolderWalk::Place at = walk_->open(rel);
    folders_.push_back({&e, rel});
    // Only a folder this run made is "created", however many entries name it.
    if (names_.made(at.node) && !announced_.count(at.node)) {
      announced_.insert(at.node);
      if (!quiet_) slot.lines.add("created: " + walk_->shown(rel) + "\n", false);
    }
  }

  // The entry's name in its folder, or its numbered name when an earlier
  // entry's file has that one; claimed for this entry either way (*node).
  std::string claim(uint32_t folder, const std::string& name, unsigned* n, uint32_t* node) {
    std::string chosen = name;
    *n = 1;
    for (;;) {
      const std::string key = name_key(chosen, kWindowsPathRules);
      uint32_t taken = names_.find(folder, key);
      if (taken != NameTree::kNone && names_.kind(taken) == NameTree::kFile && names_.pending(taken)) {
        await_name(taken);
        taken = names_.find(folder, key);
      }
      if (taken == NameTree::kNone) {
        *node = names_.add(folder, key, NameTree::kFile, true);
        return chosen;
      }
      chosen = numbered_name(name, ++*n);
    }
  }

  // Until the file that claimed node is written or has failed; the entries
  // before it are reported meanwhile (not the one being planned: the last).
  void await_name(uint32_t node) {
    wait_until(1, [&] { return !names_.pending(node); });
  }

  // Until every file handed out is done (and reported, but the last).
  void drain() {
    wait_until(1, [&] { return in_flight_ == 0; });
  }

  // The planning thread's one wait: reports finished entries (all but the
  // last `keep`) and keeps the progress sink fed (it may only be called
  // from this thread, and a Cancel is seen there) until done(), asked
  // under m_, holds.
  template <class Done>
  void wait_until(size_t keep, Done done) {
    for (;;) {
      emit_ready(keep);
      if (!workers_.empty()) tracker_->report(last_name_, bytes_.load(std::memory_order_relaxed));
      std::unique_lock<std::mutex> lock(m_);
      if (done()) return;
      done_cv_.wait_for(lock, std::chrono::milliseconds(50));
    }
  }

  // A finished job's name in the tree: kept when it has a file, else free
  // again. One whose name was taken on disk gets the next numbered name
  // that neither the tree nor the disk has.
  void settle_name(FileJob& job) {
    if (job.unplaced) {
      names_.keep(job.node);  // some other file has it
      place_numbered(job);
      return;
    }
    if (job.written)
      names_.keep(job.node);
    else
      names_.release(job.folder, name_key(job.name, kWindowsPathRules));
  }

  void place_numbered(FileJob& job) {
    const Entry& e = *job.entry;
    std::string why = "another file took the name";
    for (unsigned tries = 0; tries < 1000; ++tries) {
      const std::string name = numbered_name(job.base, ++job.n);
      const std::string key = name_key(name, kWindowsPathRules);
      if (names_.find(job.folder, key) != NameTree::kNone) continue;
      fs::FsError err;
      if (job.unplaced->place(name, false, e.dos_attr & 0x27, &err)) {
        names_.add(job.folder, key, NameTree::kFile);
        job.unplaced.reset();
        job.written = true;
        job.shown = walk_->shown(job.parent.empty() ? name : job.parent + "/" + name);
        job.lines.add("extracted: " + job.shown + " (stored as " + stored(e) +
                          "; another file has that name)\n",
                      false);
        return;
      }
      if (err.kind != fs::FsError::kExists) {
        why = err.reason;
        break;
      }
    }
    job.unplaced.reset();
    job.code = kErrWrite;
    job.lines.add("cannot write " + job.shown + " (" + why + "): " + stored(e) + "\n", true);
  }

  // " (stored as ...)" when the file's name is not the stored one.
  std::string note(const Entry& e, const std::string& rel, unsigned n) {
    std::string_view was = flatten_ ? last_component(e.path) : std::string_view(e.path);
    if (n > 1) return " (stored as " + stored(e) + "; an earlier entry has that name)";
    if (!same_ignoring_case(rel, was)) return " (stored as " + stored(e) + ")";
    return {};
  }

  void file_entry(const Entry& e, const std::string& rel, Slot& slot) {
    const std::string parent = parent_of(rel);
    FolderWalk::Place at = walk_->open(parent);
    unsigned n;
    uint32_t node;
    const std::string base(last_component(rel));
    const std::string name = claim(at.node, base, &n, &node);
    const std::string final_rel = parent.empty() ? name : parent + "/" + name;
    auto job = std::make_unique<FileJob>();
    job->entry = &e;
    job->dir = std::move(at.dir);
    job->folder = at.node;
    job->node = node;
    job->base = base;
    job->name = name;
    job->parent = parent;
    job->n = n;
    job->shown = walk_->shown(final_rel);
    job->note = note(e, final_rel, n);
    job->check = !names_.made(at.node);
    job->say = !quiet_ || n > 1;  // a renamed file is always told
    // The name may be another file's short name: written alone, in order,
    // so that which file answers to it does not depend on timing.
    const bool alone = kWindowsPathRules && may_be_short_name(base);
    if (alone && !workers_.empty()) drain();
    if (workers_.empty() || alone) {
      run_job(*job, *archive_.file, buf_, *tracker_, overwrite_);
      job->done.store(true, std::memory_order_relaxed);
    } else {
      std::lock_guard<std::mutex> lock(m_);
      queue_.push(job.get());
      ++in_flight_;
      in_flight_bytes_ += e.original_size;
      work_cv_.notify_one();
    }
    slot.job = std::move(job);
  }

  // Reports finished entries in order; with all, waits for every one. The
  // planning thread also waits here while too much is handed out, and
  // keeps the progress sink fed (it may only be called from this thread).
  void settle(bool all, const std::string& name) {
    if (!name.empty()) last_name_ = name;
    wait_until(0, [&] {
      return slots_.empty() || (!all && in_flight_ < kMaxInFlight &&
                                in_flight_bytes_ < kMaxInFlightBytes && slots_.size() < kMaxWaiting);
    });
  }

  // keep: slots left at the end (the one being planned).
  void emit_ready(size_t keep = 0) {
    while (slots_.size() > keep) {
      Slot& s = slots_.front();
      if (s.job && !s.job->done.load(std::memory_order_acquire)) return;
      s.lines.emit_to(io_);
      result_.add(s.code);
      if (s.job) {
        settle_name(*s.job);
        s.job->lines.emit_to(io_);
        result_.add(s.job->code);
      }
      slots_.pop_front();
    }
  }

  void start_workers() {
    const unsigned n = std::min(fs::usable_cores(), kMaxWorkers);
    if (n < 2) return;
    for (unsigned i = 0; i < n; ++i) {
      // Each its own handle: its reads and buffer are its own.
      // (A pipe's archive is its spool's copy: never opened twice.)
      std::unique_ptr<File> f = open_spooled(archive_path_);
      if (!f) f = fs::open_read(archive_path_);
      if (!f || f->size() != archive_.file->size()) break;
      try {
        std::lock_guard<std::mutex> lock(m_);
        busy_.push_back(nullptr);
        workers_.emplace_back(
            [this, me = workers_.size(), f = std::shared_ptr<File>(std::move(f))] { work(me, *f); });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: fewer workers
      }
    }
  }

  void work(size_t me, File& archive) {
    std::vector<uint8_t> buf(kChunk);
    Tracker tracker(&bytes_);
    for (;;) {
      FileJob* job;
      {
        std::unique_lock<std::mutex> lock(m_);
        work_cv_.wait(lock, [&] { return !queue_.empty() || stopping_; });
        if (queue_.empty()) return;
        job = queue_.take(busy_);
        busy_[me] = job->dir.get();
      }
      run_job(*job, archive, buf, tracker, overwrite_);
      {
        std::lock_guard<std::mutex> lock(m_);
        busy_[me] = nullptr;
        --in_flight_;
        in_flight_bytes_ -= job->entry->original_size;
        // Last: from here on the planning thread may report and free the job.
        job->done.store(true, std::memory_order_release);
      }
      done_cv_.notify_one();
    }
  }

  void stop_workers() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stopping_ = true;
    }
    work_cv_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  void make_link(const Entry& e, const std::string& rel) {
    try {
      FolderWalk::Place at = walk_->open(parent_of(rel));
      const std::string name(last_component(rel)), shown = walk_->shown(rel);
      // Files come first: a link never takes a name a file of the archive has.
      const std::string key = name_key(name, kWindowsPathRules);
      if (names_.find(at.node, key) != NameTree::kNone)
        return say(kWarnSkipped, "skipped (an earlier entry is " + shown + ")", stored(e));
      names_.add(at.node, key, NameTree::kFile);
      FileInfo st = at.dir->look(name);
      if (st.exists) {
        if (!st.is_symlink)
          return say(kWarnSkipped, "skipped (a file of that name exists: " + shown + ")", stored(e));
        if (!overwrite_ && entry_has_time(e) && st.mtime > entry_utc_time(e))
          return say(kWarnSkipped, quiet_ ? "" : "skipped (" + shown + " is newer)", stored(e), false);
        at.dir->remove(name);
      }
      fs::FsError err;
      if (!at.dir->make_symlink(e.symlink_target, name, &err))
        return say(kErrWrite, "cannot create the symbolic link " + shown + " (" + err.reason + ")",
                   stored(e));
      if (!quiet_) io_.text += "linked: " + shown + note(e, rel, 1) + "\n";
    } catch (const Error& err) {
      io_.problem(error_line(err, e));
      result_.add(err.code());
    }
  }

  // Times, modes and attributes of folders go on after their contents, the
  // deepest first, so writing inside does not disturb them.
  void finish_folders() {
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
      const Entry& e = *it->entry;
      try {
        FolderWalk::Place at = walk_->open(it->rel, false);
        std::optional<uint32_t> mode;
        if (e.unix_mode) mode = (*e.unix_mode & 0777 & ~umask_) | 0700;
        std::optional<int64_t> mtime;
        if (entry_has_time(e)) mtime = entry_utc_time(e);
        std::optional<uint8_t> attr;
        if (kWindowsPathRules) attr = static_cast<uint8_t>((e.dos_attr & 0x27) | 0x10);
        at.dir->set_own(mode, mtime, attr);
      } catch (const Error&) {
        // Gone or replaced since: nothing of ours to set.
      }
    }
  }

  CommandIo& io_;
  OpenedArchive& archive_;
  std::string archive_path_;
  bool flatten_, overwrite_, quiet_;
  uint32_t umask_;
  std::vector<uint8_t> buf_;
  NameTree names_;
  std::unique_ptr<FolderWalk> walk_;
  std::set<std::string, std::less<>> link_paths_;
  std::set<uint32_t> announced_;
  std::vector<Deferred> links_, folders_;
  std::deque<Slot> slots_;
  std::unique_ptr<Tracker> tracker_;
  std::string last_name_;
  Outcome result_;

  // The workers and what they share with the planning thread.
  std::vector<std::thread> workers_;
  std::mutex m_;
  std::condition_variable work_cv_, done_cv_;
  JobQueue queue_;
  std::vector<const fs::Folder*> busy_;  // by worker: the folder it writes in
  size_t in_flight_ = 0;
  uint64_t in_flight_bytes_ = 0;
  bool stopping_ = false;
  std::atomic<uint64_t> bytes_{0};
};

}  // namespace

int cmd_extract(const ParsedCommand& c, CommandIo& io) {
  OpenedArchive a = open_archive(c);
  return extract_selected(c, io, a, select_for(a, c));
}

int extract_selected(const ParsedCommand& c, CommandIo& io, OpenedArchive& a, const Selection& sel) {
  Outcome result;
  result.add(report_unmatched(sel, io));
  if (sel.count > 0) {  // nothing chosen: not even the base folder is made
    Extractor x(c, io, a);
    result.add(x.run(sel));
  }
  report_damage(a.archive, io, result);
  return result.code();
}

}  // namespace lha
