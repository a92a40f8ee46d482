// Lenw, BaseName and FitName.
#include "archiver/names.h"

namespace sorvane {

int Lenw(const std::string& s) {
  // One column per single-byte character, two per double-byte one: the bytes.
  return static_cast<int>(s.size());
}

std::string BaseName(const std::string& s) {
  // "/" (0x2F) is never the second byte of a double-byte character.
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

std::string FitName(const std::string& s, PrefixTable& prefixes) {
  size_t dot = s.find('.');
  std::string base = dot == std::string::npos ? s : s.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : s.substr(dot + 1);
  if (Lenw(base) <= 8) return s;

  // The prefix: characters up to the first one that brings the width to 7.
  std::vector<size_t> ends;  // byte end of each character of the prefix
  int width = 0;
  for (size_t i = 0; i < base.size() && width < 7;) {
    size_t n = CharLen(base, i);
    width += static_cast<int>(n);
    i += n;
    ends.push_back(i);
  }
  size_t k = ends.size();
  std::string digits = std::to_string(prefixes.Count(base.substr(0, ends.back())));
  size_t keep = digits.size() < k ? k - digits.size() : 0;

  std::string r = base.substr(0, keep ? ends[keep - 1] : 0);
  r += '~';
  r += digits;
  if (!ext.empty()) r += '.' + ext;
  return r;
}

}  // namespace sorvane
