// "x" and "e" asked where they would write, not to write: a caller that
// shows an extracted file (Sorvane's Read text) opens it under the name the
// file really got, which may differ from the stored name (the safety rules
// rename "a?b.txt" and "CON.txt" on Windows) or from the name as the
// caller's charset shows it (a UTF-8 "한국.txt" is "??.txt" in CP932). The
// path comes from disk_path, the rule extraction itself writes by, joined to
// the base folder as extraction joins it.
#include <optional>
#include <string>

#include "lha/commands/command.h"
#include "lha/commands/entry_decode.h"
#include "lha/commands/selection.h"
#include "lha/common/result.h"
#include "lha/format/safepath.h"
#include "lha/sys/fs.h"

namespace lha {

std::optional<std::string> landing_path(const Entry& e, bool flatten, const std::string& base) {
  // What extraction passes over: "e" makes no folders, Windows no links, and
  // a link without a target is nothing.
  if ((flatten && is_folder(e)) || (kWindowsPathRules && is_link(e)) || is_targetless_link(e))
    return std::nullopt;
  std::optional<std::string> rel = disk_path(e, flatten, nullptr);
  if (!rel || rel->empty()) return std::nullopt;
  std::string path = base + *rel;
  if (fs::separator() != '/')
    for (char& ch : path)
      if (ch == '/') ch = fs::separator();
  return path;
}

int cmd_targets(const ParsedCommand& c, CommandIo& io) {
  OpenedArchive a = open_archive(c);
  const std::vector<Entry>& entries = a.archive.entries;
  Selection sel = select_for(a, c);
  Outcome result;
  result.add(report_unmatched(sel, io));
  std::string base = c.base;
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += fs::separator();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!sel.chosen[i]) continue;
    if (auto path = landing_path(entries[i], c.command == 'e', base))
      io.targets->push_back(std::move(*path));
  }
  result.add(a.archive.damage);
  return result.code();
}

}  // namespace lha
