// Sorvane's display names, recomputed on our side. The program reads our
// listing in CP932, keeps the part after the last '/', shortens a base wider
// than 8 columns to "first 7 columns, minus the digits" + "~n", cuts the row
// field at 12 bytes and trims it; we repeat exactly those steps on exactly
// the bytes we print for it.
#include "lha/commands/alias.h"

#include "lha/commands/listing.h"
#include "lha/format/text.h"

namespace lha {

int PrefixCounter::count(const std::string& prefix) {
  for (auto& [p, n] : seen_)
    if (p == prefix) return ++n;
  seen_.emplace_back(prefix, 1);
  return 1;
}

bool is_cp932_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

namespace {

// Byte length of the character at s[i]; a lead byte at the very end stands alone.
size_t char_len(std::string_view s, size_t i) {
  return is_cp932_lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

}  // namespace

std::string base_name_cp932(std::string_view s) {
  // Walk by characters: a trail byte is never 0x2F, but keep to the rule.
  size_t after = 0;
  for (size_t i = 0; i < s.size(); i += char_len(s, i))
    if (s[i] == '/') after = i + 1;
  return std::string(s.substr(after));
}

std::string fit_name_cp932(std::string_view s, PrefixCounter& counter) {
  std::string_view base = s, ext;
  for (size_t i = 0; i < s.size(); i += char_len(s, i)) {
    if (s[i] == '.') {
      base = s.substr(0, i);
      ext = s.substr(i + 1);
      break;
    }
  }
  if (base.size() <= 8) return std::string(s);  // width in columns = bytes

  // k: characters until the running width reaches 7.
  std::vector<size_t> starts;  // byte offset of each character of base
  size_t width = 0, i = 0;
  while (i < base.size()) {
    starts.push_back(i);
    size_t n = char_len(base, i);
    width += n;
    i += n;
    if (width >= 7) break;
  }
  size_t k = starts.size();
  int cnt = counter.count(std::string(base.substr(0, i)));
  std::string digits = std::to_string(cnt);
  size_t keep = digits.size() < k ? k - digits.size() : 0;
  size_t keep_bytes = keep < starts.size() ? starts[keep] : i;
  std::string out(base.substr(0, keep_bytes));
  out += '~';
  out += digits;
  if (!ext.empty()) {
    out += '.';
    out += ext;
  }
  return out;
}

std::string row_name_cp932(std::string_view display) {
  std::string_view cut = display.substr(0, 12);
  size_t b = cut.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = cut.find_last_not_of(' ');
  return std::string(cut.substr(b, e - b + 1));
}

std::vector<std::string> entry_aliases(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  PrefixCounter counter;
  for (const Entry& e : entries) {
    // The program always lists with -x1: the whole path, as printed.
    std::string line = from_utf8(listing_name(e, true), Charset::kCp932);
    std::string shown = fit_name_cp932(base_name_cp932(line), counter);
    out.push_back(to_utf8(row_name_cp932(shown), Charset::kCp932));
  }
  return out;
}

}  // namespace lha
