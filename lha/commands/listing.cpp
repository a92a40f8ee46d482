// "l" and "v": the listing Sorvane parses. Its layout, 1-based byte columns:
//
//   heading lines (fixed text: no user text, no "--")
//   ---------------------------------------------------------------------------
//   <stored name>
//   1-16 blank ("v": OS, header level, 16 blank)   17-24 original   27-34 packed
//   36-41 ratio   43-50 yy-mm-dd   52-59 hh:mm:ss   61- attr method CRC
//   ...
//   ---------------------------------------------------------------------------
//   3-14 "   3 files  ", then the same five fields (the newest entry's time)
//
// Every field is padded to its width, so a line is never shorter than the
// columns the program cuts from it. Only header reads happen here: one
// buffered pass, no per-entry system calls.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "lha/commands/command.h"
#include "lha/commands/listing.h"
#include "lha/commands/match.h"
#include "lha/commands/selection.h"
#include "lha/common/result.h"
#include "lha/format/entry_time.h"
#include "lha/format/text.h"

namespace lha {

namespace {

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

// Every field is written into a line buffer by hand and the line appended
// once: snprintf per field, and std::string appends per character, were most
// of a large listing's time.
char* put_right(char* p, size_t width, uint64_t v) {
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

char* put_size(char* p, uint64_t v) {
  if (v < 100000000) return put_right(p, 8, v);
  static const char kUnits[] = "KMGTPE";
  for (int u = 0;; ++u) {
    v >>= 10;
    if (v < 10000000 || kUnits[u + 1] == 0) {
      put_right(p, 7, v);
      p[7] = kUnits[u];
      return p + 8;
    }
  }
}

char* put_ratio(char* p, uint64_t packed, uint64_t original) {
  if (original == 0) {
    std::memcpy(p, "******", 6);
    return p + 6;
  }
  // 128-bit division only for sizes past 2^53: it is a library call.
  uint64_t permille;
  if (packed < (uint64_t{1} << 53) && original < (uint64_t{1} << 53))
    permille = (packed * 1000 + original / 2) / original;
  else
    permille = static_cast<uint64_t>(std::min<unsigned __int128>(
        (static_cast<unsigned __int128>(packed) * 1000 + original / 2) / original, 9999));
  if (permille > 9999) permille = 9999;
  unsigned v = static_cast<unsigned>(permille);
  put_right(p, 3, v / 10);
  p[3] = '.';
  p[4] = static_cast<char>('0' + v % 10);
  p[5] = '%';
  return p + 6;
}

// "yy-mm-dd hh:mm:ss". The entries of an archive share few days, so the
// date of the last day asked is kept.
char* put_date_time(char* p, int64_t local) {
  thread_local int64_t last_day = INT64_MIN;
  thread_local char date[8];
  int64_t day = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int64_t sec = local - day * 86400;
  if (day != last_day) {
    CivilTime c = civil_from_seconds(day * 86400);
    char* d = put2(date, static_cast<int>((c.year % 100 + 100) % 100));
    *d++ = '-';
    d = put2(d, c.month);
    *d++ = '-';
    put2(d, c.day);
    last_day = day;
  }
  std::memcpy(p, date, 8);
  p[8] = ' ';
  p = put2(p + 9, static_cast<int>(sec / 3600));
  *p++ = ':';
  p = put2(p, static_cast<int>(sec / 60 % 60));
  *p++ = ':';
  return put2(p, static_cast<int>(sec % 60));
}

// Columns 17-59 of an entry or totals line (43 bytes), the time blank
// without one; the caller has written 1-16.
char* put_fields(char* p, uint64_t original, uint64_t packed, std::optional<int64_t> local_time) {
  p = put_size(p, original);
  *p++ = ' ';
  *p++ = ' ';
  p = put_size(p, packed);
  *p++ = ' ';
  p = put_ratio(p, packed, original);
  *p++ = ' ';
  if (local_time) return put_date_time(p, *local_time);
  std::memset(p, ' ', 17);
  return p + 17;
}

char type_char(const Entry& e) {
  if (!e.symlink_target.empty()) return 'l';
  if (e.is_dir) return 'd';
  return (e.dos_attr & 0x20) ? 'a' : '-';
}

bool plain_ascii(std::string_view s) {
  for (char ch : s)
    if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F)
      return false;
  return true;
}

// " a--w -lh5- 1A2B"
void append_attr_method_crc(std::string& out, const Entry& e) {
  char buf[16];
  char* p = buf;
  *p++ = ' ';
  *p++ = type_char(e);
  *p++ = (e.dos_attr & 0x02) ? 'h' : '-';
  *p++ = (e.dos_attr & 0x04) ? 's' : '-';
  *p++ = (e.dos_attr & 0x01) ? 'r' : 'w';
  *p++ = ' ';
  const std::string_view method(e.method_id, 5);
  if (plain_ascii(method)) {
    std::memcpy(p, method.data(), 5);
    p += 5;
  } else {
    out.append(buf, static_cast<size_t>(p - buf));
    out += printable(method);
    p = buf;
  }
  *p++ = ' ';
  if (e.crc) {
    static const char kHex[] = "0123456789ABCDEF";
    *p++ = kHex[*e.crc >> 12];
    *p++ = kHex[(*e.crc >> 8) & 15];
    *p++ = kHex[(*e.crc >> 4) & 15];
    *p++ = kHex[*e.crc & 15];
  } else {
    std::memcpy(p, "****", 4);
    p += 4;
  }
  out.append(buf, static_cast<size_t>(p - buf));
}

void append_unix_mode(std::string& out, uint32_t mode) {
  char s[11] = "----------";
  switch (mode & 0170000) {
    case 0040000: s[0] = 'd'; break;
    case 0120000: s[0] = 'l'; break;
  }
  const char rwx[] = "rwxrwxrwx";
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
    out += std::to_string(e.unix_uid.value_or(0)) + "/" + std::to_string(e.unix_gid.value_or(0));
  }
  if (!e.symlink_target.empty()) out += " -> " + printable(e.symlink_target);
  if (!e.comment.empty()) out += " : " + printable(e.comment);
}

void append_count_text(std::string& out, size_t n) {
  char buf[32];
  int len = std::snprintf(buf, sizeof buf, "%4zu %s", n, n == 1 ? "file" : "files");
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
    // C1 controls start with C2, the bidirectional controls with D8 or E2.
    if (c < 0x20 || c == 0x7F || c == 0xC2 || c == 0xD8 || c == 0xE2) return true;
  }
  return false;
}

// listing_name(e, full_path), appended to out without a string of its own.
void append_listing_name(std::string& out, const Entry& e, bool full_path) {
  std::string_view p = e.path;
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  if (!full_path) p = last_component(p);
  if (p.empty()) return;
  const size_t at = out.size();
  if (p[0] == '-') out += "./";
  out += p;
  if (e.is_dir) out += '/';
  if (needs_printable(p)) {
    std::string shown = printable(std::string_view(out).substr(at));
    out.resize(at);
    out += shown;
  }
}

}  // namespace

std::string listing_name(const Entry& e, bool full_path) {
  std::string name;
  append_listing_name(name, e, full_path);
  return name;
}

std::string format_size(uint64_t v) {
  char buf[8];
  put_size(buf, v);
  return std::string(buf, 8);
}

std::string format_ratio(uint64_t packed, uint64_t original) {
  char buf[6];
  put_ratio(buf, packed, original);
  return std::string(buf, 6);
}

ListingWriter::ListingWriter(std::string& out, const ListOptions& opt)
    : out_(out), full_(opt.full_paths || opt.verbose), verbose_(opt.verbose) {
  out_ += kHeading;
  out_ += kDashes;
}

void ListingWriter::add(const Entry& e) {
  char line[64];
  append_listing_name(out_, e, full_);
  out_ += '\n';
  if (verbose_)
    std::snprintf(line, sizeof line, "  %-9.9s lv%u ", os_name(e.os_id), e.level % 10u);
  else
    std::memset(line, ' ', 16);
  const bool dated = entry_has_time(e);
  char* p = put_fields(line + 16, e.original_size, e.packed_size,
                       dated ? std::optional<int64_t>(entry_local_time(e)) : std::nullopt);
  out_.append(line, static_cast<size_t>(p - line));
  append_attr_method_crc(out_, e);
  if (verbose_) append_verbose_tail(out_, e);
  out_ += '\n';
  ++count_;
  total_original_ += e.original_size;
  total_packed_ += e.packed_size;
  int64_t t = entry_utc_time(e);
  if (dated && (!newest_local_ || t > newest_utc_)) {
    newest_utc_ = t;
    newest_local_ = entry_local_time(e);
  }
}

void ListingWriter::finish() {
  char line[64];
  out_ += kDashes;
  out_ += "  ";
  append_count_text(out_, count_);
  out_ += "  ";
  char* p = put_fields(line, total_original_, total_packed_, newest_local_);
  out_.append(line, static_cast<size_t>(p - line));
  out_ += '\n';
}

void append_listing(std::string& out, const std::vector<const Entry*>& entries,
                    const ListOptions& opt) {
  out.reserve(out.size() + 200 + entries.size() * (opt.verbose ? 160 : 110));
  ListingWriter w(out, opt);
  for (const Entry* e : entries) w.add(*e);
  w.finish();
}

namespace {

// Listing every entry needs no selection: the entries are printed as the
// walk reaches them and none is kept, so memory does not grow with their
// number, and the text goes out in pieces where the caller takes it so.
int list_as_walked(const ParsedCommand& c, CommandIo& io, std::optional<ArchiveStamp> stamp,
                   const ListOptions& opt) {
  std::unique_ptr<File> file = open_archive_file(c.archive);
  std::optional<ListingWriter> w;  // the headings only once the archive is found
  Archive a;
  std::string names;  // after the listing, never inside it
  try {
    a = walk_archive(*file, [&](const Entry& e) {
      if (!w) w.emplace(io.text, opt);
      w->add(e);
      names += name_problem(e);
      if (io.text.size() >= kTextFlushAt) io.flush_text();
    });
  } catch (const Error& e) {
    rethrow_for(c.archive, e);
  }
  if (!w) w.emplace(io.text, opt);
  w->finish();
  io.listed = std::move(stamp);
  if (!names.empty()) io.problem(names);
  Outcome result;
  report_damage(a, io, result);
  return result.code();
}

}  // namespace

int cmd_list(const ParsedCommand& c, CommandIo& io) {
  std::optional<ArchiveStamp> stamp = stamp_archive(c.archive);  // before the read
  ListOptions opt;
  opt.verbose = c.command == 'v';
  opt.full_paths = c.has("x1");
  if (selects_everything(c)) return list_as_walked(c, io, std::move(stamp), opt);
  OpenedArchive o = open_archive(c.archive);
  const Archive& a = o.archive;
  Selection sel = select_for(a.entries, c);
  std::vector<const Entry*> shown;
  shown.reserve(sel.count);
  for (size_t i = 0; i < a.entries.size(); ++i)
    if (sel.chosen[i]) shown.push_back(&a.entries[i]);
  append_listing(io.text, shown, opt);
  io.listed = std::move(stamp);

  Outcome result;
  result.add(report_unmatched(sel, io));
  report_damage(a, io, result);
  return result.code();
}

}  // namespace lha
