// ParseListingText: walks the listing between its dashed lines. Positions are
// bytes; "-" and line feeds are never the second byte of a double-byte
// character, so byte searches are safe. Each search starts where the last one
// ended, so the walk is linear in the text.
#include "archiver/listing.h"

namespace sorvane {

namespace {

constexpr size_t npos = std::string::npos;

// `len` bytes at `pos`; bytes past the text read as blanks, the empty area.
std::string Cut(const std::string& text, size_t pos, size_t len) {
  std::string r = pos < text.size() ? text.substr(pos, len) : std::string();
  r.resize(len, ' ');
  return r;
}

std::string RightAligned(const std::string& s, size_t width) {
  std::string padded = std::string(width, ' ') + s;
  return padded.substr(padded.size() - width);
}

// The five fields of a line that starts after `p` (the line feed before it).
std::string Fields(const std::string& text, size_t p, const std::string& separator) {
  std::string r;
  r += ' ' + RightAligned(FormatCount(Cut(text, p + 17, 8), separator), 12);
  r += ' ' + RightAligned(FormatCount(Cut(text, p + 27, 8), separator), 12);
  r += ' ' + Cut(text, p + 36, 6);
  r += ' ' + Cut(text, p + 43, 8);
  r += ' ' + Cut(text, p + 52, 8);
  return r;
}

std::string NameField(const std::string& name) {
  // A cut inside a double-byte character keeps its first byte: the columns
  // stay where the header says.
  return (name + std::string(12, ' ')).substr(0, 12);
}

}  // namespace

std::string FormatCount(const std::string& field, const std::string& separator) {
  // The number the field spells: blanks anywhere are skipped, reading stops
  // at the first character that cannot continue it.
  bool negative = false, any = false, fraction = false, round_up = false;
  long long value = 0;
  bool first_decimal = true;
  for (unsigned char c : field) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    if (!any && !fraction && (c == '-' || c == '+')) {
      if (c == '-') negative = !negative;
      continue;
    }
    if (c == '.' && !fraction) { fraction = true; continue; }
    if (c < '0' || c > '9') break;
    if (fraction) {
      if (first_decimal) round_up = c >= '5';
      first_decimal = false;
      continue;
    }
    any = true;
    if (value < 1'000'000'000'000'000LL) value = value * 10 + (c - '0');
  }
  if (round_up) ++value;
  std::string digits = std::to_string(value);
  std::string r;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) r += separator;
    r += digits[i];
  }
  return negative && value ? "-" + r : r;
}

std::string RowEntryName(const std::string& row) {
  std::string field = row.substr(0, 12);
  size_t b = field.find_first_not_of(' ');
  if (b == npos) return std::string();
  return field.substr(b, field.find_last_not_of(' ') - b + 1);
}

std::string OutputText(const std::string& buffer) {
  return buffer.substr(0, buffer.find('\0'));
}

Listing ParseListingText(const std::string& text, PrefixTable& prefixes,
                         const std::string& separator) {
  const std::string grouping = separator.size() <= 2 ? separator : std::string();
  Listing out;
  size_t p = text.find("--");
  if (p == npos) return out;
  p = text.find('\n', p + 1);  // p: the line feed ending the previous line
  if (p == npos) return out;

  while (p + 1 < text.size() && text[p + 1] != '-') {
    size_t name_end = text.find('\n', p + 1);
    if (name_end == npos) return out;
    size_t second_end = text.find('\n', name_end + 1);
    if (second_end == npos) return out;  // no whole second line: no row

    std::string name = text.substr(p + 1, name_end - p - 1);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    out.rows.push_back(NameField(FitName(BaseName(name), prefixes)) + Fields(text, name_end, grouping));
    out.names.push_back(std::move(name));
    p = second_end;
  }
  if (p + 1 >= text.size()) return out;  // cut before the closing line

  p = text.find('\n', p + 1);  // the end of the closing line
  if (p == npos || p + 1 >= text.size()) return out;  // no totals line
  out.rows.push_back(Cut(text, p + 3, 12) + Fields(text, p, grouping));
  return out;
}

}  // namespace sorvane
