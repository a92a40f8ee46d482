// DOS-style wildcards and the name-selection rule. Names are UTF-8 here, so
// '?' steps over a whole character and a CP932 trail byte can never be taken
// for a '\' (the command line was converted before it was split).
#include "lha/commands/match.h"

namespace lha {

namespace {

size_t utf8_len(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return i + n <= s.size() ? n : s.size() - i;
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Greedy glob with one backtrack point: the classic linear-ish matcher. A
// '*' may swallow any characters but '/'.
bool glob(std::string_view p, std::string_view n, bool fold_case) {
  size_t pi = 0, ni = 0;
  size_t star_p = std::string_view::npos, star_n = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star_p = ++pi;
      star_n = ni;
      continue;
    }
    if (pi < p.size() && p[pi] == '?' && n[ni] != '/') {
      ++pi;
      ni += utf8_len(n, ni);
      continue;
    }
    if (pi < p.size() && p[pi] != '?' &&
        (fold_case ? fold(p[pi]) == fold(n[ni]) : p[pi] == n[ni])) {
      ++pi;
      ++ni;
      continue;
    }
    if (star_p != std::string_view::npos && n[star_n] != '/') {
      star_n += utf8_len(n, star_n);
      ni = star_n;
      pi = star_p;
      continue;
    }
    return false;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool ends_with_dot_star(std::string_view p) {
  return p.size() >= 2 && p.substr(p.size() - 2) == ".*";
}

}  // namespace

std::string_view last_component(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool wildcard_match(std::string_view pattern, std::string_view name, bool fold_case) {
  if (glob(pattern, name, fold_case)) return true;
  // DOS: "NAME.*" also takes "NAME", and "*.*" takes names without a dot.
  if (ends_with_dot_star(pattern) && last_component(name).find('.') == std::string_view::npos)
    return glob(pattern.substr(0, pattern.size() - 2), name, fold_case);
  return false;
}

bool matches_everything(std::string_view pattern) {
  while (ends_with_dot_star(pattern)) pattern.remove_suffix(2);
  if (pattern.empty()) return false;
  for (char c : pattern)
    if (c != '*') return false;
  return true;
}

std::string normalize_name_pattern(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  size_t i = 0;
  for (;;) {
    if (s.compare(i, 2, "./") == 0)
      i += 2;
    else if (i < s.size() && s[i] == '/')
      ++i;
    else
      break;
  }
  return s.substr(i);
}

bool name_selects(std::string_view pattern, const Entry& e) {
  bool fold_case = entry_folds_case(e);
  std::string_view path = e.path;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (pattern.find('/') == std::string_view::npos) {
    // The file name, or the name of a folder the entry lies in (in any
    // folder), so a folder's name selects what is inside it too.
    for (size_t from = 0;;) {
      size_t slash = path.find('/', from);
      if (wildcard_match(pattern, path.substr(from, slash - from), fold_case)) return true;
      if (slash == std::string_view::npos) return false;
      from = slash + 1;
    }
  }
  while (!pattern.empty() && pattern.back() == '/') pattern.remove_suffix(1);
  if (wildcard_match(pattern, path, fold_case)) return true;
  // A folder named with its path selects what lies inside it.
  for (size_t i = path.find('/'); i != std::string_view::npos; i = path.find('/', i + 1))
    if (wildcard_match(pattern, path.substr(0, i), fold_case)) return true;
  return false;
}

}  // namespace lha
