// Stored path -> safe relative path. One pass over the components; each rule
// is applied to a component on its own, so nothing a later rule produces can
// re-open what an earlier one closed (e.g. "..." made safe never becomes "..").
#include "lha/format/safepath.h"

#include "lha/format/text.h"
#include "lha/sys/name_case.h"

namespace lha {

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// C1 (U+0080..U+009F) in its UTF-8 form C2 80..C2 9F.
bool c1_at(std::string_view s, size_t i) {
  return static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
         static_cast<unsigned char>(s[i + 1]) >= 0x80 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

bool control_byte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// C0 and DEL as bytes, C1 and the bidirectional controls as their UTF-8
// sequences: each becomes one '_'.
void replace_controls(std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t bidi = bidi_control_at(s, i);
    if (control_byte(c)) {
      out += '_';
    } else if (c1_at(s, i)) {
      out += '_';
      ++i;
    } else if (bidi) {
      out += '_';
      i += bidi - 1;
    } else {
      out += static_cast<char>(c);
    }
  }
  s.swap(out);
}

void apply_windows_rules(std::string& part) {
  for (char& c : part)
    if (c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*') c = '_';
  for (size_t i = part.size(); i > 0 && (part[i - 1] == '.' || part[i - 1] == ' '); --i)
    part[i - 1] = '_';
  if (is_windows_device_name(part)) part.insert(part.begin(), '_');
}

// DOS-family archivers (level-0 headers, MS-DOS, OS/2, Atari) store names in
// capitals because their file systems had no case. On a Unix file system
// such a name is written in lower case, as Unix archivers always have; a
// name with any small letter is kept, and Windows keeps every name as stored.
bool dos_capitals(std::string_view stored, uint8_t os_id) {
  if (os_id != 0 && os_id != 'M' && os_id != '2' && os_id != 'a') return false;
  for (char c : stored)
    if (c >= 'a' && c <= 'z') return false;
  return true;
}

}  // namespace

bool is_windows_device_name(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string s;
  for (char c : stem) s += lower(c);
  if (s == "con" || s == "prn" || s == "aux" || s == "nul" || s == "conin$" || s == "conout$")
    return true;
  if (s.size() < 4 || (s.compare(0, 3, "com") != 0 && s.compare(0, 3, "lpt") != 0)) return false;
  // COM0-COM9, LPT0-LPT9, and the superscript digits Windows also reserves
  // (UTF-8 C2 B9, C2 B2, C2 B3).
  std::string_view digit = std::string_view(s).substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

std::optional<std::string> safe_relative_path(std::string_view stored, bool windows_rules,
                                              std::string* why) {
  std::string_view p = stored;
  while (!p.empty() && is_sep(p[0])) p.remove_prefix(1);
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
    p.remove_prefix(2);

  std::string out;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = i;
    while (j < p.size() && !is_sep(p[j])) ++j;
    std::string part(p.substr(i, j - i));
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (why) *why = "the path climbs out of the folder with \"..\"";
      return std::nullopt;
    }
    replace_controls(part);
    if (windows_rules) apply_windows_rules(part);
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::optional<std::string> disk_path(const Entry& e, bool flatten, std::string* why,
                                     bool windows_rules) {
  std::optional<std::string> rel = safe_relative_path(e.path, windows_rules, why);
  if (!rel) return rel;
  if (!windows_rules && dos_capitals(e.path, e.os_id))
    for (char& c : *rel) c = lower(c);
  if (flatten) rel->erase(0, rel->rfind('/') + 1);  // npos + 1 == 0
  if (rel->size() > kMaxWrittenPath) {
    if (why) *why = "the path is longer than " + std::to_string(kMaxWrittenPath) + " bytes";
    return std::nullopt;
  }
  return rel;
}

std::string numbered_name(std::string_view rel, unsigned n) {
  size_t last = rel.rfind('/') + 1;  // npos + 1 == 0
  size_t dot = rel.rfind('.');
  size_t at = dot != std::string_view::npos && dot > last ? dot : rel.size();
  std::string out(rel.substr(0, at));
  out += " (" + std::to_string(n) + ")";
  out += rel.substr(at);
  return out;
}

std::string name_key(std::string_view name, bool windows_rules) {
  return windows_rules ? fold_name_case(name) : std::string(name);
}

bool symlink_target_safe(std::string_view link_rel, std::string_view target, std::string* why) {
  auto refuse = [why](const char* what) {
    if (why) *why = what;
    return false;
  };
  for (size_t i = 0; i < target.size(); ++i)
    if (control_byte(static_cast<unsigned char>(target[i])) || c1_at(target, i))
      return refuse("the link target holds a control character");
  if (target.empty() || is_sep(target[0])) return refuse("the link points outside the folder");
  if (target.size() >= 2 && target[1] == ':') return refuse("the link points outside the folder");
  // Depth of the link's folder below the base.
  long depth = 0;
  for (char c : link_rel)
    if (c == '/') ++depth;
  bool climbing = true;
  size_t i = 0;
  while (i <= target.size()) {
    size_t j = target.find('/', i);
    if (j == std::string_view::npos) j = target.size();
    std::string_view part = target.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // "a/../.." would have to resolve through "a", which may itself be a
      // link; only a leading climb from the link's real folder is allowed.
      if (!climbing || --depth < 0) return refuse("the link points outside the folder");
    } else {
      climbing = false;
      ++depth;
    }
  }
  return true;
}

}  // namespace lha
