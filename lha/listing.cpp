// "l" and "v": the listing Sorvane parses. Its layout, 1-based byte columns:
//
//   heading lines (fixed text: no user text, no "--")
//   ---------------------------------------------------------------------------
//   <stored name>
//   1-16 blank ("v": OS, header level)   17-24 original   27-34 packed
//   36-41 ratio   43-50 yy-mm-dd   52-59 hh:mm:ss   61- attr method CRC
//   ...
//   ---------------------------------------------------------------------------
//   3-14 "   3 files  ", then the same five fields (the newest entry's time)
//
// Every field is padded to its width, so a line is never shorter than the
// columns the program cuts from it. Only header reads happen here: one
// buffered pass, no per-entry system calls.
#include <cstdio>

#include "lha/command.h"
#include "lha/entry_time.h"
#include "lha/listing.h"
#include "lha/match.h"
#include "lha/result.h"
#include "lha/selection.h"
#include "lha/text.h"

namespace lha {

namespace {

// Builds the "l" and "v" listings as text: cmd_list opens the archive, picks the entries the
// command selects and hands pointers to them to append_listing, which appends to the caller's
// string. Each entry gives a name line and a fixed-column line put together by append_fields and
// append_attr_method_crc, with "v" adding a tail of optional extras. Totals and the newest entry
// are gathered in the same loop and go through append_fields again, so the closing line keeps the
// same columns as the entries.
constexpr const char kHeading[] =
    "Name\n"
    "                Original    Packed  Ratio Date     Time     Attr Method CRC\n";
constexpr const char kDashes[] =
    "---------------------------------------------------------------------------\n";

const char* os_name(uint8_t id) {
  switch (id) {
    case 'M': return "MS-DOS";
    case '2': return "OS/2";
    case '9': return "OS-9";
    case 'K': return "OS/68K";
    case '3': return "OS/386";
    case 'H': return "Human68K";
    case 'U': return "Unix";
    case 'C': return "CP/M";
    case 'F': return "FLEX";
    case 'm': return "Macintosh";
    case 'R': return "Runser";
    case 'T': return "TownsOS";
    case 'X': return "XOSK";
    case 'w': return "Windows95";
    case 'W': return "WindowsNT";
    case 'A': return "Amiga";
    case 'a': return "Atari";
    case 'J': return "Java";
    case 0: return "generic";
    default: return "?";
  }
}

// Digits by hand: snprintf per field was a fifth of a large listing's time.
char* put_right(char* p, size_t width, uint64_t v) {
  // Digits fill the field from its right end, and the do-while makes 0 print as "0". Digits beyond
  // the width are dropped from the left, so callers must bound v first.
  char* q = p + width;
  do {
    *--q = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && q > p);
  while (q > p) *--q = ' ';
  return p + width;
}

char* put2(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
  return p + 2;
}

void append_date_time(std::string& out, int64_t local) {
  CivilTime c = civil_from_seconds(local);
  char buf[17];
  // Adding 100 before the second remainder keeps the result in 0-99 for a negative year too: -1
  // gives 99. The 17 bytes are two groups of eight and the blank between them.
  char* p = put2(buf, static_cast<int>((c.year % 100 + 100) % 100));
  *p++ = '-';
  p = put2(p, c.month);
  *p++ = '-';
  p = put2(p, c.day);
  *p++ = ' ';
  p = put2(p, c.hour);
  *p++ = ':';
  p = put2(p, c.minute);
  *p++ = ':';
  put2(p, c.second);
  out.append(buf, sizeof buf);
}

// Columns 17-59 of an entry or totals line; the caller has written 1-16.
void append_fields(std::string& out, uint64_t original, uint64_t packed, const Entry* newest) {
  out += format_size(original);
  out += "  ";
  out += format_size(packed);
  out += ' ';
  out += format_ratio(packed, original);
  out += ' ';
  // No entry means no newest time: 17 blanks stand in for the date and time so the line keeps its
  // width.
  if (newest)
    append_date_time(out, entry_local_time(*newest));
  else
    out.append(17, ' ');
}

char type_char(const Entry& e) {
  // The link test comes first, so an entry with a target shows 'l' even when it is also marked as
  // a directory.
  if (!e.symlink_target.empty()) return 'l';
  if (e.is_dir) return 'd';
  return (e.dos_attr & 0x20) ? 'a' : '-';
}

void append_attr_method_crc(std::string& out, const Entry& e) {
  out += ' ';
  out += type_char(e);
  out += (e.dos_attr & 0x02) ? 'h' : '-';
  out += (e.dos_attr & 0x04) ? 's' : '-';
  out += (e.dos_attr & 0x01) ? 'r' : 'w';
  out += ' ';
  // The method id is taken as exactly five bytes, with no terminator needed. It comes from the
  // archive, hence printable.
  out += printable(std::string_view(e.method_id, 5));
  out += ' ';
  if (e.crc) {
    static const char kHex[] = "0123456789ABCDEF";
    char buf[4] = {kHex[*e.crc >> 12], kHex[(*e.crc >> 8) & 15], kHex[(*e.crc >> 4) & 15],
                   kHex[*e.crc & 15]};
    out.append(buf, 4);
  } else {
    // Four characters, like the hex digits, when the entry carries no CRC.
    out += "****";
  }
}

void append_unix_mode(std::string& out, uint32_t mode) {
  char s[11] = "----------";
  switch (mode & 0170000) {
    case 0040000: s[0] = 'd'; break;
    case 0120000: s[0] = 'l'; break;
  }
  const char rwx[] = "rwxrwxrwx";
  // The mask walks from owner read (0400) down to others' execute (0001), in step with the
  // letters: 0100644 gives "-rw-r--r--".
  for (int i = 0; i < 9; ++i)
    if (mode & (0400u >> i)) s[i + 1] = rwx[i];
  out += s;
}

void append_verbose_tail(std::string& out, const Entry& e) {
  if (e.unix_mode) {
    out += ' ';
    append_unix_mode(out, *e.unix_mode);
  }
  if (e.unix_uid || e.unix_gid) {
    out += ' ';
    // Either id alone is enough to print the pair; the absent one shows as 0.
    out += std::to_string(e.unix_uid.value_or(0)) + "/" + std::to_string(e.unix_gid.value_or(0));
  }
  if (!e.symlink_target.empty()) out += " -> " + printable(e.symlink_target);
  if (!e.comment.empty()) out += " : " + printable(e.comment);
}

void append_count_text(std::string& out, size_t n) {
  char buf[32];
  int len = std::snprintf(buf, sizeof buf, "%4zu %s", n, n == 1 ? "file" : "files");
  // "%4zu files" fills 12 columns at six digits. From seven on, the word is given up and the
  // number takes the whole field.
  if (len > 12) len = std::snprintf(buf, sizeof buf, "%12zu", n);
  std::string t(buf, static_cast<size_t>(len));
  t.resize(12, ' ');
  out += t.substr(0, 12);
}

}  // namespace

namespace {

// printable() only where there is something to replace: most names have no
// control character, and this runs once per entry.
bool needs_printable(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F || c == 0xC2) return true;
  }
  return false;
}

}  // namespace

std::string listing_name(const Entry& e, bool full_path) {
  std::string_view p = e.path;
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  // Trailing slashes are gone by now, so last_component of "a/b/" sees "a/b" and yields "b"; a
  // directory then gets a single '/' back.
  std::string name(full_path ? p : last_component(p));
  if (e.is_dir && !name.empty()) name += '/';
  // A name such as "-----" would look like the dashed rule to a program reading the listing, so it
  // is shown as "./-----".
  if (!name.empty() && name[0] == '-') name.insert(0, "./");
  return needs_printable(name) ? printable(name) : name;
}

std::string format_size(uint64_t v) {
  char buf[8];
  if (v < 100000000) {
    put_right(buf, 8, v);
    return std::string(buf, 8);
  }
  static const char kUnits[] = "KMGTPE";
  // Each step divides by 1024, rounding down, until seven digits are enough and leave room for the
  // unit: 100000000 becomes 97656, shown as "  97656K".
  for (int u = 0;; ++u) {
    v >>= 10;
    if (v < 10000000 || kUnits[u + 1] == 0) {
      put_right(buf, 7, v);
      buf[7] = kUnits[u];
      return std::string(buf, 8);
    }
  }
}

std::string format_ratio(uint64_t packed, uint64_t original) {
  // Six characters wide like a real ratio, and it avoids dividing by zero.
  if (original == 0) return "******";
  // Tenths of a percent, rounded to nearest by adding half the divisor: 1 of 3 gives 1001 / 3 =
  // 333, shown as " 33.3%". The 128-bit type keeps packed * 1000 from overflowing.
  unsigned __int128 permille =
      (static_cast<unsigned __int128>(packed) * 1000 + original / 2) / original;
  // The cap, shown as "999.9%", keeps the whole part within its three digits when packed data far
  // exceeds the original.
  if (permille > 9999) permille = 9999;
  unsigned p = static_cast<unsigned>(permille);
  char buf[6];
  put_right(buf, 3, p / 10);
  buf[3] = '.';
  buf[4] = static_cast<char>('0' + p % 10);
  buf[5] = '%';
  return std::string(buf, 6);
}

void append_listing(std::string& out, const std::vector<const Entry*>& entries,
                    const ListOptions& opt) {
  out.reserve(out.size() + 200 + entries.size() * (opt.verbose ? 160 : 110));
  out += kHeading;
  out += kDashes;
  uint64_t total_original = 0, total_packed = 0;
  const Entry* newest = nullptr;
  int64_t newest_utc = 0;
  for (const Entry* e : entries) {
    out += listing_name(*e, opt.full_paths || opt.verbose);
    out += '\n';
    if (opt.verbose) {
      char head[32];
      // Exactly 16 characters: two blanks, the system name cut or padded to 10, a blank, "lv" and
      // one digit. The remainder by 10 holds the level to that digit.
      std::snprintf(head, sizeof head, "  %-10.10s lv%u", os_name(e->os_id), e->level % 10u);
      out += head;
    } else {
      out.append(16, ' ');
    }
    append_fields(out, e->original_size, e->packed_size, e);
    append_attr_method_crc(out, *e);
    if (opt.verbose) append_verbose_tail(out, *e);
    out += '\n';
    total_original += e->original_size;
    total_packed += e->packed_size;
    int64_t t = entry_utc_time(*e);
    // Times are compared in UTC though shown in local time. Testing newest for null lets the first
    // entry in even when its time is before 1970, and on a tie the earlier entry stays.
    if (!newest || t > newest_utc) {
      newest = e;
      newest_utc = t;
    }
  }
  out += kDashes;
  out += "  ";
  append_count_text(out, entries.size());
  out += "  ";
  append_fields(out, total_original, total_packed, newest);
  out += '\n';
}

int cmd_list(const ParsedCommand& c, CommandIo& io) {
  OpenedArchive o = open_archive(c.archive);
  const Archive& a = o.archive;
  Selection sel = select_for(a.entries, c);
  // These pointers refer into the entries of o, so o must stay alive and its entries unchanged
  // until append_listing returns.
  std::vector<const Entry*> shown;
  shown.reserve(sel.count);
  for (size_t i = 0; i < a.entries.size(); ++i)
    if (sel.chosen[i]) shown.push_back(&a.entries[i]);
  ListOptions opt;
  opt.verbose = c.command == 'v';
  opt.full_paths = c.has("x1");
  append_listing(io.text, shown, opt);

  Outcome result;
  result.add(report_unmatched(sel, io.text));
  // A damaged archive still gets its listing; the message follows it and the damage counts towards
  // the returned code.
  if (a.damage != kOk) {
    io.text += printable(a.damage_text.empty() ? result_text(a.damage) : a.damage_text) + "\n";
    result.add(a.damage);
  }
  return result.code();
}

}  // namespace lha
