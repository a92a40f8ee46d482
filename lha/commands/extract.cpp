// "x" (with folders), "e" (without) and "t" (test only). The safety rules
// live here and in safepath.cpp:
//  - every path is made relative and checked (safe_relative_path);
//  - nothing is written through a symbolic link: each folder between the
//    base and a file is checked with lstat before use, an existing link is
//    never replaced by a file, and an entry stored under a link of the same
//    archive is refused;
//  - links are made last, only with a relative target that stays inside;
//  - a file is written under a temporary name in its own folder and renamed
//    over the target only after its CRC checked, so a damaged entry never
//    leaves a partial file under the real name.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "lha/commands/command.h"
#include "lha/commands/match.h"
#include "lha/commands/selection.h"
#include "lha/common/result.h"
#include "lha/format/crc16.h"
#include "lha/format/entry_time.h"
#include "lha/format/macbinary.h"
#include "lha/format/safepath.h"
#include "lha/format/text.h"

namespace lha {

namespace {

constexpr size_t kChunk = 1 << 16;

// Byte counts for the progress sink; remembers a cancel request.
class Tracker {
 public:
  Tracker(Progress* p, uint64_t total) : progress_(p), total_(total) {}
  void advance(const std::string& name, size_t n) {
    done_ += n;
    if (progress_ && !progress_->update(name, done_, total_)) cancelled_ = true;
  }
  bool cancelled() const { return cancelled_; }

 private:
  Progress* progress_;
  uint64_t total_, done_ = 0;
  bool cancelled_ = false;
};

// An OS/2 folder can be stored as a data entry with the folder attribute (its
// extended attributes are the data); it is a folder all the same.
bool is_folder(const Entry& e) {
  return e.is_dir || (e.symlink_target.empty() && (e.dos_attr & 0x10) && e.os_id != 'U');
}

bool is_link(const Entry& e) { return !e.symlink_target.empty(); }

// DOS-family archivers (level-0 headers, MS-DOS, OS/2, Atari) store names in
// capitals because their file systems had no case. On a Unix file system
// such a name is written in lower case, as Unix archivers always have; a
// name with any small letter is kept, and Windows keeps every name as stored.
std::string native_case(const Entry& e, std::string rel) {
  if (kWindowsPathRules) return rel;
  if (e.os_id != 0 && e.os_id != 'M' && e.os_id != '2' && e.os_id != 'a') return rel;
  for (char c : e.path)
    if (c >= 'a' && c <= 'z') return rel;
  for (char& c : rel)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return rel;
}

// Where an entry goes below the base, or nullopt (why set) when refused.
std::optional<std::string> target_path(const Entry& e, std::string* why) {
  std::optional<std::string> rel = safe_relative_path(e.path, kWindowsPathRules, why);
  if (rel) *rel = native_case(e, std::move(*rel));
  return rel;
}

// A large entry decodes on a helper thread, a few chunks ahead, while the
// caller's thread checks the CRC and writes: writing (the kernel's copy and
// page allocation) and the CRC take about half as long as decoding, so
// overlapping them hides most of it. The chunks are the same as decoding
// inline, and the sink and the progress sink are still called here only.
// Below a few chunks a thread costs more than it saves, and on one core it
// only adds a switch between the two threads for every chunk or two.
constexpr uint64_t kPipelineMin = 8 * kChunk;

bool pipeline_pays(uint64_t size) {
  static const bool several_cores = fs::usable_cores() > 1;
  return size >= kPipelineMin && several_cores;
}

class ChunkPipe {
 public:
  ChunkPipe(Decoder& dec, uint64_t size)
      : dec_(dec), size_(size), buf_(new uint8_t[kSlots * kChunk]) {
    thread_ = std::thread([this] { produce(); });
  }
  ~ChunkPipe() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;  // done, or the caller gave up (a write failed): decode no further
    }
    cv_.notify_all();
    thread_.join();
  }

  // The next chunk (n = 0 at the end); the decoder's error in its place.
  // Valid until release().
  const uint8_t* next(size_t* n) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return consumed_ < produced_ || done_; });
    if (consumed_ == produced_) {
      if (error_) std::rethrow_exception(error_);
      *n = 0;
      return nullptr;
    }
    const size_t slot = consumed_ % kSlots;
    *n = len_[slot];
    return buf_.get() + slot * kChunk;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(m_);
      ++consumed_;
    }
    cv_.notify_all();
  }

 private:
  static constexpr size_t kSlots = 8;

  void produce() {
    std::exception_ptr error;
    try {
      uint64_t total = 0;
      while (total < size_) {
        {
          std::unique_lock<std::mutex> lock(m_);
          cv_.wait(lock, [&] { return produced_ - consumed_ < kSlots || stop_; });
          if (stop_) break;
        }
        // Only this thread touches the slot at produced_ until it is counted.
        const size_t slot = produced_ % kSlots;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, size_ - total));
        const size_t n = dec_.read(buf_.get() + slot * kChunk, want);
        if (n == 0) break;
        total += n;
        {
          std::lock_guard<std::mutex> lock(m_);
          len_[slot] = n;
          ++produced_;
        }
        cv_.notify_all();
      }
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      error_ = error;
      done_ = true;
    }
    cv_.notify_all();
  }

  Decoder& dec_;
  const uint64_t size_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t len_[kSlots] = {};
  std::mutex m_;
  std::condition_variable cv_;
  uint64_t produced_ = 0, consumed_ = 0;  // chunks, counted under m_
  bool done_ = false, stop_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

// Decodes e, handing each chunk to sink; throws Error(kErrData) when the
// data ends early or the CRC does not match.
template <class Sink>
void decode_entry(File& f, const Entry& e, std::vector<uint8_t>& buf, Tracker& t, Sink&& sink) {
  uint64_t total = 0;
  uint16_t crc = 0;
  std::unique_ptr<Decoder> dec;
  if (e.original_size > 0) dec = open_entry(f, e);  // an empty file needs no codec
  std::unique_ptr<ChunkPipe> pipe;
  if (pipeline_pays(e.original_size) && buf.size() == kChunk) {
    try {
      pipe = std::make_unique<ChunkPipe>(*dec, e.original_size);
    } catch (const std::system_error&) {
      // No thread to be had: decode inline.
    }
  }
  if (pipe) {
    while (total < e.original_size) {
      size_t n;
      const uint8_t* p = pipe->next(&n);
      if (n == 0) break;
      crc = crc16(crc, p, n);
      sink(p, n);
      total += n;
      t.advance(e.path, n);
      pipe->release();
    }
    pipe.reset();  // joins the thread before the decoder goes
  } else {
    while (total < e.original_size) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), e.original_size - total));
      size_t n;
      const uint8_t* p = dec->view(want, &n);
      if (!p) {
        n = dec->read(buf.data(), want);
        p = buf.data();
      }
      if (n == 0) break;
      crc = crc16(crc, p, n);
      sink(p, n);
      total += n;
      t.advance(e.path, n);
    }
  }
  if (total != e.original_size) throw Error(kErrData, "the data ends early");
  if (e.crc && crc != *e.crc) throw Error(kErrData, "CRC error");
}

std::string data_error_text(const Error& err) {
  std::string what = err.what();
  if (what.empty()) what = result_text(err.code());
  return what;
}

std::string temp_suffix() {
  static std::atomic<uint64_t> counter{0};
  uint64_t v = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (++counter * 0x9E3779B97F4A7C15ull);
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 8; ++i, v >>= 4) s += kHex[v & 15];
  return s;
}

// Writes what a file entry holds: everything, or for a MacLHA entry in
// MacBinary only its data fork. The CRC is the stream's, checked elsewhere.
class ForkFilter {
 public:
  ForkFilter(const Entry& e, OutStream& out)
      : out_(out), total_(e.original_size), active_(e.os_id == 'm' && e.original_size >= 128) {}

  uint64_t written() const { return written_; }

  void write(const uint8_t* p, size_t n) {
    if (!active_) {
      written_ += n;
      return out_.write(p, n);
    }
    if (head_.size() < 128) {
      size_t take = std::min(n, 128 - head_.size());
      head_.insert(head_.end(), p, p + take);
      p += take;
      n -= take;
      if (head_.size() < 128) return;
      if (auto fork = macbinary_data_fork(head_.data(), total_)) keep_ = *fork;
      emit(head_.data(), 128);
    }
    emit(p, n);
  }

 private:
  void emit(const uint8_t* p, size_t n) {
    uint64_t from = std::max(pos_, keep_.offset),
             to = std::min(pos_ + n, keep_.offset + keep_.length);
    if (from < to) {
      out_.write(p + (from - pos_), static_cast<size_t>(to - from));
      written_ += to - from;
    }
    pos_ += n;
  }

  OutStream& out_;
  uint64_t total_, pos_ = 0, written_ = 0;
  bool active_;
  std::vector<uint8_t> head_;
  ByteRange keep_{0, ~0ull};
};

struct Deferred {
  const Entry* entry;
  std::string rel;
};

class Extractor {
 public:
  Extractor(const ParsedCommand& c, CommandIo& io, OpenedArchive& a)
      : io_(io),
        archive_(a),
        flatten_(c.command == 'e'),
        overwrite_(c.has("c")),
        quiet_(c.has("m2")),
        buf_(kChunk) {
    if (!c.base.empty()) {
      base_ = c.base;
      if (!fs::make_dirs(base_)) throw Error(kErrWrite, "cannot create the folder " + base_);
      char last = base_.back();
      if (last != '/' && last != '\\') base_ += fs::separator();
    }
  }

  int run(const Selection& sel) {
    const auto& entries = archive_.archive.entries;
    uint64_t total = 0;
    for (size_t i = 0; i < entries.size(); ++i)
      if (sel.chosen[i] && !is_folder(entries[i]) && !is_link(entries[i]))
        total += entries[i].original_size;
    Tracker tracker(io_.progress, total);
    if (!flatten_) collect_link_paths();

    for (size_t i = 0; i < entries.size() && !tracker.cancelled(); ++i)
      if (sel.chosen[i]) one_entry(entries[i], tracker);
    for (const Deferred& d : links_) make_link(*d.entry, d.rel);
    finish_folders();

    if (tracker.cancelled()) {
      io_.text += "cancelled\n";
      result_.add(kErrCancelled);
    }
    return result_.code();
  }

 private:
  void say(const std::string& status, const Entry& e) {
    io_.text += status + ": " + printable(e.path) + "\n";
  }
  void fail(int code, const std::string& status, const Entry& e) {
    say(status, e);
    result_.add(code);
  }

  std::string full(const std::string& rel) const {
    std::string p = base_ + rel;
    if (fs::separator() != '/')
      for (char& ch : p)
        if (ch == '/') ch = fs::separator();
    return p;
  }

  void collect_link_paths() {
    for (const Entry& e : archive_.archive.entries) {
      if (!is_link(e)) continue;
      if (auto rel = target_path(e, nullptr); rel && !rel->empty()) link_paths_.insert(*rel);
    }
  }

  bool under_archive_link(const std::string& rel) const {
    for (size_t i = rel.find('/'); i != std::string::npos; i = rel.find('/', i + 1))
      if (link_paths_.count(rel.substr(0, i))) return true;
    return false;
  }

  // Makes sure every folder of rel_dir exists below the base as a real
  // folder, creating what is missing. Throws Error naming the problem.
  void ensure_folders(const std::string& rel_dir) {
    if (rel_dir.empty()) return;
    size_t i = 0;
    while (i <= rel_dir.size()) {
      size_t j = rel_dir.find('/', i);
      if (j == std::string::npos) j = rel_dir.size();
      std::string prefix = rel_dir.substr(0, j);
      i = j + 1;
      if (checked_.count(prefix)) continue;
      std::string p = full(prefix);
      FileInfo st = fs::stat(p, false);
      if (st.is_symlink) throw Error(kErrUnsafePath, "refused (a symbolic link is in the path)");
      if (st.exists && !st.is_dir) throw Error(kErrWrite, "cannot write (a file is in the way)");
      if (!st.exists && !fs::make_dirs(p)) throw Error(kErrWrite, "cannot create the folder");
      checked_.insert(prefix);
    }
  }

  static std::string parent_of(const std::string& rel) {
    size_t s = rel.rfind('/');
    return s == std::string::npos ? std::string() : rel.substr(0, s);
  }

  void one_entry(const Entry& e, Tracker& tracker) {
    std::string why;
    std::optional<std::string> safe = target_path(e, &why);
    if (!safe) return fail(kErrUnsafePath, "refused (" + why + ")", e);
    std::string rel = *safe;
    if (flatten_) rel = std::string(last_component(rel));
    if (rel.empty()) {
      if (!is_folder(e)) fail(kWarnSkipped, "skipped (no file name)", e);
      return;
    }
    if (!flatten_ && under_archive_link(rel))
      return fail(kErrUnsafePath, "refused (it lies under a symbolic link)", e);
    try {
      if (is_folder(e)) {
        folder_entry(e, rel, tracker);
      } else if (is_link(e)) {
        if (!symlink_target_safe(rel, e.symlink_target))
          return fail(kErrUnsafePath, "refused (the link points outside the folder)", e);
        if (kWindowsPathRules) return fail(kWarnSkipped, "skipped (symbolic link)", e);
        links_.push_back({&e, rel});
      } else {
        file_entry(e, rel, tracker);
      }
    } catch (const Error& err) {
      if (err.code() == kErrData || err.code() == kErrUnsupported)
        fail(err.code(), data_error_text(err), e);
      else
        fail(err.code(), err.what(), e);
    }
  }

  void folder_entry(const Entry& e, const std::string& rel, Tracker& tracker) {
    if (e.original_size > 0) {
      // Check the stored data (OS/2 extended attributes); nothing is written.
      decode_entry(*archive_.file, e, buf_, tracker, [](const uint8_t*, size_t) {});
    }
    if (flatten_) return;
    ensure_folders(rel);
    folders_.push_back({&e, rel});
    if (!quiet_) say("created", e);
  }

  void file_entry(const Entry& e, const std::string& rel, Tracker& tracker) {
    ensure_folders(parent_of(rel));
    std::string target = full(rel);
    FileInfo st = fs::stat(target, false);
    if (st.is_symlink) throw Error(kErrUnsafePath, "refused (will not replace a symbolic link)");
    if (st.exists && st.is_dir) throw Error(kErrWrite, "cannot write (a folder is in the way)");
    int64_t mtime = entry_utc_time(e);
    // Only a strictly newer file is kept: the same entry extracted again
    // (a viewer's scratch copy, say) replaces itself quietly, and so does
    // an entry without a date.
    if (st.exists && !overwrite_ && entry_has_time(e) && st.mtime > mtime) {
      result_.add(kWarnSkipped);
      if (!quiet_) say("skipped (not newer)", e);
      return;
    }

    std::string parent = parent_of(rel);
    std::string tmp;
    std::unique_ptr<File> out;
    for (int attempt = 0; attempt < 16 && !out; ++attempt) {
      tmp = full((parent.empty() ? "" : parent + "/") + ".unlha-" + temp_suffix() + ".tmp");
      out = fs::create_new(tmp);
      if (!out && !fs::stat(tmp, false).exists) break;
    }
    if (!out) throw Error(kErrWrite, "cannot create a file in the folder");
    try {
      ForkFilter sink(e, *out);
      decode_entry(*archive_.file, e, buf_, tracker,
                   [&](const uint8_t* p, size_t n) { sink.write(p, n); });
      out.reset();
      // The last buffered bytes go out on close, where a full disk cannot
      // throw; the size tells. (No fsync per file: far too slow for many.)
      if (fs::stat(tmp, false).size != sink.written()) throw Error(kErrWrite, "cannot write");
    } catch (...) {
      out.reset();
      fs::remove(tmp);
      throw;
    }
    if (e.unix_mode) fs::set_unix_mode(tmp, *e.unix_mode & 0777);
    if (entry_has_time(e)) fs::set_mtime(tmp, mtime);
    bool renamed = fs::rename_replace(tmp, target);
    if (!renamed && st.exists && kWindowsPathRules) {
      fs::set_dos_attr(target, 0x20);  // a read-only file refuses to be replaced
      renamed = fs::rename_replace(tmp, target);
    }
    if (!renamed) {
      fs::remove(tmp);
      throw Error(kErrWrite, "cannot write");
    }
    if (kWindowsPathRules) fs::set_dos_attr(target, e.dos_attr & 0x27);
    if (!quiet_) say("extracted", e);
  }

  void make_link(const Entry& e, const std::string& rel) {
    try {
      ensure_folders(parent_of(rel));
      std::string target = full(rel);
      FileInfo st = fs::stat(target, false);
      if (st.exists) {
        if (!st.is_symlink) return fail(kWarnSkipped, "skipped (a file of that name exists)", e);
        if (!overwrite_ && entry_has_time(e) && st.mtime > entry_utc_time(e)) {
          result_.add(kWarnSkipped);
          if (!quiet_) say("skipped (not newer)", e);
          return;
        }
        fs::remove(target);
      }
      if (!fs::make_symlink(e.symlink_target, target))
        return fail(kErrWrite, "cannot create the symbolic link", e);
      if (!quiet_) say("linked", e);
    } catch (const Error& err) {
      fail(err.code(), err.what(), e);
    }
  }

  // Times, modes and attributes of folders go on after their contents, the
  // deepest first, so writing inside does not disturb them.
  void finish_folders() {
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
      const Entry& e = *it->entry;
      std::string p = full(it->rel);
      if (fs::stat(p, false).is_symlink) continue;
      if (e.unix_mode) fs::set_unix_mode(p, *e.unix_mode & 0777);
      if (entry_has_time(e)) fs::set_mtime(p, entry_utc_time(e));
      if (kWindowsPathRules) fs::set_dos_attr(p, (e.dos_attr & 0x27) | 0x10);
    }
  }

  CommandIo& io_;
  OpenedArchive& archive_;
  bool flatten_, overwrite_, quiet_;
  std::vector<uint8_t> buf_;
  std::string base_;
  std::set<std::string> link_paths_, checked_;
  std::vector<Deferred> links_, folders_;
  Outcome result_;
};

}  // namespace

int cmd_extract(const ParsedCommand& c, CommandIo& io) {
  OpenedArchive a = open_archive(c.archive);
  Selection sel = select_for(a.archive.entries, c);
  Outcome result;
  result.add(report_unmatched(sel, io.text));
  if (sel.count > 0) {  // nothing chosen: not even the base folder is made
    Extractor x(c, io, a);
    result.add(x.run(sel));
  }
  if (a.archive.damage != kOk) {
    io.text += printable(a.archive.damage_text.empty() ? result_text(a.archive.damage)
                                                       : a.archive.damage_text) +
               "\n";
    result.add(a.archive.damage);
  }
  return result.code();
}

namespace {

// t decodes and checks; p also writes each file's bytes to `out` as they
// come, so no entry is ever held whole, and reports only problems.
int decode_selected(const ParsedCommand& c, CommandIo& io, OutStream* out) {
  OpenedArchive a = open_archive(c.archive);
  const auto& entries = a.archive.entries;
  Selection sel = select_for(entries, c);
  Outcome result;
  result.add(report_unmatched(sel, io.text));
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
      io.text += data_error_text(err) + ": " + printable(e.path) + "\n";
      result.add(err.code());
      if (err.code() == kErrWrite) break;  // the output is gone: nothing more can be printed
    }
  }
  if (tracker.cancelled()) {
    io.text += "cancelled\n";
    result.add(kErrCancelled);
  }
  if (a.archive.damage != kOk) {
    io.text += printable(a.archive.damage_text.empty() ? result_text(a.archive.damage)
                                                       : a.archive.damage_text) +
               "\n";
    result.add(a.archive.damage);
  }
  if (!quiet)
    io.text += std::to_string(tested) + " tested, " + std::to_string(bad) + " with errors\n";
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
