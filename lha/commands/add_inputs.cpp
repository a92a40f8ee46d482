// Expanding the names of "a"; see add_inputs.h.
#include "lha/commands/add_inputs.h"

#include "lha/commands/match.h"
#include "lha/common/result.h"
#include "lha/format/safepath.h"
#include "lha/format/text.h"
#include "lha/sys/write_lock.h"
#include "lha/sys/write_platform.h"

namespace lha {
namespace {

bool has_drive(const std::string& p) {
  return kWindows && p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

bool is_absolute(const std::string& p) { return has_drive(p) || (!p.empty() && is_path_sep(p[0])); }

// The parts of a path, without drive, root, "." and "..".
std::vector<std::string> components(const std::string& p) {
  std::vector<std::string> out;
  size_t i = has_drive(p) ? 2 : 0;
  while (i < p.size()) {
    size_t j = i;
    while (j < p.size() && !is_path_sep(p[j])) ++j;
    std::string part = p.substr(i, j - i);
    if (!part.empty() && part != "." && part != "..") out.push_back(std::move(part));
    i = j + 1;
  }
  return out;
}

std::string join_stored(const std::vector<std::string>& parts) {
  std::string s;
  for (const auto& p : parts) {
    if (!s.empty()) s += '/';
    s += p;
  }
  return s;
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (is_path_sep(dir.back())) return dir + name;
  return dir + fs::separator() + name;
}

std::string strip_trailing_seps(std::string p) {
  while (p.size() > 1 && is_path_sep(p.back()) && !(has_drive(p) && p.size() == 3)) p.pop_back();
  return p;
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool is_special(const FileInfo& st) {
  if (kWindows || st.unix_mode == 0) return false;
  uint32_t type = st.unix_mode & 0170000;  // regular, folder, link
  return type != 0100000 && type != 0040000 && type != 0120000;
}

class Collector {
 public:
  explicit Collector(const AddRequest& r) : r_(r) {
    if (!r.archive.empty()) archive_ = fs::stat(r.archive, true);
    if (!r.archive.empty()) lock_there_ = fs::stat(write_lock_path(r.archive), true).exists;
  }

  void add_name(const std::string& given) {
    std::string name = strip_trailing_seps(given);
    size_t cut = name.size();
    while (cut > 0 && !is_path_sep(name[cut - 1])) --cut;
    std::string last = name.substr(cut);
    if (!has_wildcard(last)) return add_concrete(name, given);
    // A wildcard in the last part: every file or folder it matches there.
    std::string dir_part = name.substr(0, cut);
    std::string dir_source = source_of(dir_part.empty() ? "." : dir_part);
    bool any = false;
    for (const std::string& child : fs::list_dir(dir_source)) {
      if (!wildcard_match(last, child, kWindows)) continue;
      if (is_archive(join_path(dir_source, child)) || is_lock(join_path(dir_source, child))) continue;
      any = true;
      add_concrete(dir_part + child, dir_part + child);
    }
    if (!any) throw Error(kErrReadInput, "no file matches " + given);
  }

  CollectedInputs take() { return std::move(out_); }

 private:
  std::string source_of(const std::string& name) const {
    if (r_.base.empty() || is_absolute(name)) return name;
    return join_path(r_.base, name);
  }

  bool is_archive(const std::string& path) const {
    return archive_.exists && same_file(path, r_.archive);
  }
  // The same with what the walk already knows of path: only a file of the
  // archive's size can be it, so most files cost no further look.
  bool is_archive(const std::string& path, const FileInfo& st) const {
    return archive_.exists && !st.is_dir && st.size == archive_.size && same_file(path, r_.archive);
  }

  // The writers' lock file this command holds (write_lock.h): never an input.
  bool is_lock(const std::string& path, const FileInfo* st = nullptr) const {
    return lock_there_ && (!st || (!st->is_dir && st->size == 0)) &&
           same_file(path, write_lock_path(r_.archive));
  }

  void add_concrete(const std::string& name, const std::string& given) {
    std::string source = source_of(name);
    FileInfo st = fs::stat(source, true);
    if (!st.exists) throw Error(kErrReadInput, "cannot read " + given + ": no such file or folder");
    if (is_archive(source)) throw Error(kErrSelfAdd, "cannot add the archive to itself: " + given);
    if (is_special(st)) throw Error(kErrReadInput, "cannot read " + given + ": not a regular file");
    std::string stored = stored_name_for(r_.base, name, r_.full_paths);
    if (!st.is_dir) {
      if (stored.empty()) throw Error(kErrReadInput, "cannot read " + given + ": no file name");
      out_.inputs.push_back({source, stored, st, {}});
      return;
    }
    if (!stored.empty()) out_.inputs.push_back({source, stored, st, {}});
    walk(source, stored);
  }

  void walk(const std::string& dir, const std::string& prefix) {
    for (const std::string& child : fs::list_dir(dir)) {
      std::string source = join_path(dir, child);
      std::string stored = prefix.empty() ? child : prefix + "/" + child;
      FileInfo st = fs::stat(source, false);
      if (!st.exists)
        throw Error(kErrReadInput, "cannot read " + source + " (" + fs::last_error_text() + ")");
      if (st.is_symlink) {
        if (auto target = read_link(source)) {
          out_.inputs.push_back({source, stored, st, *target});
          continue;
        }
        st = fs::stat(source, true);
        if (!st.exists) continue;  // a dangling link we cannot store
        if (st.is_dir) {           // a linked folder could lead back into itself
          out_.notes += "left out the linked folder " + printable(source) + "\n";
          continue;
        }
      }
      if (is_archive(source, st)) {
        out_.notes += "left out the archive itself: " + printable(source) + "\n";
        continue;
      }
      if (is_lock(source, &st)) continue;
      if (is_special(st)) {
        out_.notes += "left out " + printable(source) + ": not a regular file\n";
        continue;
      }
      out_.inputs.push_back({source, stored, st, {}});
      if (st.is_dir) walk(source, stored);
    }
  }

  const AddRequest& r_;
  FileInfo archive_;  // as it was before the walk
  bool lock_there_ = false;  // the lock file, as archive_
  CollectedInputs out_;
};

}  // namespace

std::string stored_name_for(const std::string& base, const std::string& name, bool full_paths) {
  std::string n = strip_trailing_seps(name);
  if (full_paths) {
    if (base.empty() || is_absolute(n)) return join_stored(components(n));
    return join_stored(components(join_path(base, n)));
  }
  if (is_absolute(n)) {
    auto parts = components(n);
    return parts.empty() ? std::string() : parts.back();
  }
  return join_stored(components(n));
}

std::vector<AddInput> stored_file_inputs(const std::vector<Entry>& entries,
                                         const std::string& base, const std::string& archive) {
  std::vector<AddInput> out;
  for (const Entry& e : entries) {
    if (e.is_dir || !e.symlink_target.empty()) continue;
    std::optional<std::string> rel = safe_relative_path(e.path, kWindows, nullptr);
    if (!rel || *rel != e.path) continue;
    std::string source = *rel;
    if (kWindows)
      for (char& ch : source)
        if (ch == '/') ch = '\\';
    source = join_path(base, source);
    FileInfo st = fs::stat(source, true);
    if (!st.exists || st.is_dir || is_special(st) || same_file(source, archive)) continue;
    out.push_back({source, e.path, st, {}});
  }
  return out;
}

CollectedInputs collect_inputs(const AddRequest& r) {
  Collector c(r);
  for (const std::string& name : r.names) c.add_name(name);
  return c.take();
}

}  // namespace lha
