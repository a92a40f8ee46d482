// Opening an archive for reading and choosing entries by name.
#include "lha/selection.h"

#include "lha/alias.h"
#include "lha/match.h"
#include "lha/result.h"
#include "lha/text.h"

namespace lha {

OpenedArchive open_archive(const std::string& path) {
  FileInfo st = fs::stat(path, true);
  if (!st.exists)
    throw Error(kErrOpenArchive, "cannot open the archive " + path + ": no such file");
  if (st.is_dir)
    throw Error(kErrOpenArchive, "cannot open the archive " + path + ": it is a folder");
  OpenedArchive o;
  o.file = fs::open_read(path);
  if (!o.file) throw Error(kErrOpenArchive, "cannot open the archive " + path);
  try {
    o.archive = read_archive(*o.file);
  } catch (const Error& e) {
    std::string what = e.what();
    throw Error(e.code(), std::string(result_text(e.code())) + ": " + path +
                              (what.empty() ? "" : " (" + what + ")"));
  }
  return o;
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

int report_unmatched(const Selection& s, std::string& text) {
  for (const auto& n : s.unmatched) text += "no entry matches " + printable(n) + "\n";
  return s.unmatched.empty() ? kOk : kErrNoMatch;
}

}  // namespace lha
