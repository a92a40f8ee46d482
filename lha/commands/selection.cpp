// Opening an archive for reading and choosing entries by name.
#include "lha/commands/selection.h"

#include <unordered_map>

#include "lha/commands/alias.h"
#include "lha/commands/kept_archive.h"
#include "lha/commands/listing.h"
#include "lha/commands/match.h"
#include "lha/common/result.h"
#include "lha/format/text.h"
#include "lha/sys/spool.h"

namespace lha {

std::unique_ptr<File> open_archive_file(const std::string& path, bool held) {
  if (std::unique_ptr<File> spooled = open_spooled(path)) return spooled;  // a pipe read ahead
  FileInfo st = fs::stat(path, true);
  if (!st.exists)
    throw Error(kErrOpenArchive, "cannot open the archive " + path + ": no such file");
  if (st.is_dir)
    throw Error(kErrOpenArchive, "cannot open the archive " + path + ": it is a folder");
  std::unique_ptr<File> f = held ? fs::open_read_held(path) : fs::open_read(path);
  if (!f) throw Error(kErrOpenArchive, "cannot open the archive " + path);
  return f;
}

void rethrow_for(const std::string& path, const Error& e) {
  std::string what = e.what();
  throw Error(e.code(), std::string(result_text(e.code())) + ": " + path +
                            (what.empty() ? "" : " (" + what + ")"));
}

Archive read_archive_of(File& f, const std::string& path) {
  try {
    return read_archive(f);
  } catch (const Error& e) {
    rethrow_for(path, e);
  }
}

OpenedArchive open_archive(const std::string& path) {
  OpenedArchive o;
  o.file = open_archive_file(path);
  o.archive = read_archive_of(*o.file, path);
  return o;
}

OpenedArchive open_archive(const ParsedCommand& c) {
  return c.keeper ? c.keeper->open(c.archive) : open_archive(c.archive);
}

OpenedArchive& OpenedArchive::operator=(OpenedArchive&& o) noexcept {
  if (this != &o) {
    give_back();
    file = std::move(o.file);
    archive = std::move(o.archive);
    keeper = std::exchange(o.keeper, nullptr);
  }
  return *this;
}

void OpenedArchive::give_back() noexcept {
  if (!keeper) return;
  std::exchange(keeper, nullptr)->take_back(std::move(archive), std::move(file));
}

namespace {

bool equal_names(std::string_view a, std::string_view b, bool fold_case) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (fold_case) {
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    }
    if (x != y) return false;
  }
  return true;
}

class Chooser {
 public:
  explicit Chooser(const std::vector<Entry>& entries) : entries_(entries) {}

  // Marks what `name` selects in chosen; false when it selects nothing.
  bool choose(const std::string& name, std::vector<bool>& chosen) {
    std::string pat = normalize_name_pattern(name);
    bool any = false;
    for (size_t i = 0; i < entries_.size(); ++i)
      if (name_selects(pat, entries_[i])) chosen[i] = any = true;
    if (any || pat.empty()) return any;
    if (aliases_.empty()) aliases_ = entry_aliases(entries_);
    for (size_t i = 0; i < entries_.size(); ++i)
      if (!aliases_[i].empty() && equal_names(aliases_[i], name, entry_folds_case(entries_[i])))
        chosen[i] = any = true;
    return any;
  }

 private:
  const std::vector<Entry>& entries_;
  std::vector<std::string> aliases_;
};

}  // namespace

Selection select_entries(const std::vector<Entry>& entries, const std::vector<std::string>& names) {
  Selection s;
  bool all = names.empty();
  for (const auto& n : names)
    if (matches_everything(normalize_name_pattern(n))) all = true;
  if (all) {
    s.chosen.assign(entries.size(), true);
    s.count = entries.size();
    return s;
  }
  s.chosen.assign(entries.size(), false);
  Chooser chooser(entries);
  for (const auto& n : names)
    if (!chooser.choose(n, s.chosen)) s.unmatched.push_back(n);
  if (!s.unmatched.empty() && names.size() >= 2) {
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : " ") + n;
    std::vector<bool> alone(entries.size(), false);
    if (chooser.choose(joined, alone)) {
      s.chosen = alone;
      s.unmatched.clear();
    }
  }
  for (bool c : s.chosen) s.count += c;
  return s;
}

ExactNames exact_names(const std::vector<Entry>& entries, Charset io_charset) {
  // An entry adds each of its spellings once, all in a row, so a key that
  // already holds another index is truly shared.
  ExactNames x;
  x.io_charset = io_charset;
  x.index.reserve(entries.size() * 2);
  auto add = [&](std::string key, size_t i) {
    auto [it, fresh] = x.index.try_emplace(std::move(key), i);
    if (!fresh && it->second != i) it->second = ExactNames::kShared;
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    std::string shown = listing_name(e, true);
    if (io_charset != Charset::kUtf8) shown = to_utf8(from_utf8(shown, io_charset), io_charset);
    add(e.path, i);
    if (e.is_dir) add(e.path + "/", i);
    if (shown != e.path) add(std::move(shown), i);
  }
  return x;
}

bool ExactNames::remove(const std::vector<bool>& gone) {
  std::vector<size_t> before(gone.size());  // entries gone before each index
  size_t n = 0;
  for (size_t i = 0; i < gone.size(); ++i) {
    before[i] = n;
    n += gone[i];
  }
  for (const auto& [key, i] : index)
    if (i == kShared) return false;
  for (auto it = index.begin(); it != index.end();) {
    if (it->second >= gone.size() || gone[it->second]) {
      it = index.erase(it);
    } else {
      it->second -= before[it->second];
      ++it;
    }
  }
  return true;
}

Selection select_exact(const ExactNames& names_of, size_t entries,
                       const std::vector<std::string>& names) {
  Selection s;
  s.exact = true;
  s.chosen.assign(entries, false);
  for (const auto& n : names) {
    auto it = names_of.index.find(n);
    if (it == names_of.index.end())
      s.unmatched.push_back(n);
    else if (it->second == ExactNames::kShared)
      s.ambiguous.push_back(n);
    else
      s.chosen[it->second] = true;
  }
  if (!s.unmatched.empty() || !s.ambiguous.empty()) s.chosen.assign(entries, false);
  for (bool c : s.chosen) s.count += c;
  return s;
}

Selection select_exact(const std::vector<Entry>& entries, const std::vector<std::string>& names,
                       Charset io_charset) {
  return select_exact(exact_names(entries, io_charset), entries.size(), names);
}

bool selects_everything(const ParsedCommand& c) {
  if (c.has("-exact")) return false;
  if (c.names.empty()) return true;
  for (const auto& n : c.names)
    if (matches_everything(normalize_name_pattern(n))) return true;
  return false;
}

Selection select_for(const std::vector<Entry>& entries, const ParsedCommand& c) {
  Selection s = c.has("-exact") ? select_exact(entries, c.names, c.io_charset)
                                : select_entries(entries, c.names);
  s.maybe_folder = c.maybe_folder;
  return s;
}

Selection select_for(const OpenedArchive& a, const ParsedCommand& c) {
  const ExactNames* kept =
      c.has("-exact") && a.keeper ? a.keeper->exact_names(a.archive.entries, c.io_charset) : nullptr;
  if (!kept) return select_for(a.archive.entries, c);
  Selection s = select_exact(*kept, a.archive.entries.size(), c.names);
  s.maybe_folder = c.maybe_folder;
  return s;
}

std::string name_problem(const Entry& e) {
  if (e.utf16 == Utf16Name::kNone || e.utf16 == Utf16Name::kUsed) return {};
  return "the UTF-16 name of " + printable(e.path) + " is malformed (" + utf16_fault_text(e.utf16) +
         "): named from its other fields\n";
}

void report_damage(const Archive& a, CommandIo& io, Outcome& result) {
  std::string names;
  for (const Entry& e : a.entries) names += name_problem(e);
  if (!names.empty()) io.problem(names);
  if (a.damage == kOk) return;
  io.problem(damage_report(a));
  result.add_damage();
}

int report_unmatched(const Selection& s, CommandIo& io) {
  size_t from = io.text.size();
  std::string& text = io.text;
  for (const auto& n : s.unmatched) {
    text += "no entry matches " + printable(n) + "\n";
    if (n == s.maybe_folder)
      text += "  (the folder to extract into ends in /: " + printable(n) + "/)\n";
  }
  for (const auto& n : s.ambiguous) text += "more than one entry is " + printable(n) + "\n";
  if (s.exact && (!s.unmatched.empty() || !s.ambiguous.empty()))
    text += "nothing done: with --exact every name must be one entry\n";
  io.problem_since(from);
  if (!s.unmatched.empty()) return kErrNoMatch;
  return s.ambiguous.empty() ? kOk : kErrAmbiguous;
}

}  // namespace lha
