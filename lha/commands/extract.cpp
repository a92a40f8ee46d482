// "x" (with folders) and "e" (without). The safety rules
// live here and in format/safepath.cpp:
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
#include <set>
#include <system_error>

#include "lha/commands/command.h"
#include "lha/commands/entry_decode.h"
#include "lha/commands/selection.h"
#include "lha/common/result.h"
#include "lha/format/crc16.h"
#include "lha/format/entry_time.h"
#include "lha/format/macbinary.h"
#include "lha/format/safepath.h"
#include "lha/format/text.h"

namespace lha {

namespace {

std::string temp_suffix() {
  static std::atomic<uint64_t> counter{0};
  uint64_t v = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (++counter * 0x9E3779B97F4A7C15ull);
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 8; ++i, v >>= 4) s += kHex[v & 15];
  return s;
}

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
      io_.problem("cancelled\n");
      result_.add(kErrCancelled);
    }
    return result_.code();
  }

 private:
  void say(const std::string& status, const Entry& e) {
    io_.text += status + ": " + printable(e.path) + "\n";
  }
  void fail(int code, const std::string& status, const Entry& e) {
    io_.problem(status + ": " + printable(e.path) + "\n");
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
      if (auto rel = disk_path(e, false, nullptr); rel && !rel->empty()) link_paths_.insert(*rel);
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
    std::optional<std::string> safe = disk_path(e, flatten_, &why);
    if (!safe) return fail(kErrUnsafePath, "refused (" + why + ")", e);
    const std::string& rel = *safe;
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
  result.add(report_unmatched(sel, io));
  if (sel.count > 0) {  // nothing chosen: not even the base folder is made
    Extractor x(c, io, a);
    result.add(x.run(sel));
  }
  report_damage(a.archive, io, result);
  return result.code();
}

}  // namespace lha
