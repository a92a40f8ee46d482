// Parsing one LHA header (levels 0 to 3) and its extended headers.
//
// Base layouts, little-endian, offsets from the header start:
//   level 0/1  0 size-2 | 1 checksum of bytes 2.. | 2 method | 7 packed | 11 original
//              | 15 DOS time | 19 attribute | 20 level | 21 name length N | 22 name | 22+N CRC
//              level 0: then optionally an OS block: 'U', version, Unix mtime(4),
//              mode(2), uid(2), gid(2); 'K' (OS-9/68K), version, mtime(4), ?(4),
//              attributes(2), uid(2), gid(2); '9' (OS-9), attributes(2), ...;
//              PMarc (-pm?-) puts a comment there instead
//              level 1: 24+N OS id, ..., last two bytes the first extended size; the
//              extended headers follow the base and count in the packed size
//   level 2    0 whole header size(2) | 2..14 as above | 15 Unix mtime | 19 reserved
//              | 20 level | 21 CRC | 23 OS id | 24 first extended size(2)
//   level 3    0 word size (4) | ... | 24 whole header size(4) | 28 first extended size(4)
// An extended header of size S is: type, S-3 (S-5 at level 3) data bytes, the next size.
//
// Names: folders joined with '/', folder entries without a trailing '/',
// symlinks split at '|'. parse_header converts Entry::path by a guess on
// this one name; read_archive converts all names at the end, with the
// charset of the whole archive. The UTF-16LE names of 0x44 (file) and 0x45
// (folder, 0xFFFF between parts) take the place of 0x01/0x02 and need no
// guess: such an entry leaves here with its path. A malformed one is left
// for the code-page fields, and Entry::utf16 says why.
//
// Input is untrusted: every length is checked against what was read, every
// failure is the one LHA_HEADER_CHECK below (no exception: read_header_raw
// says why; parse_header_raw throws that), and the sizes are capped so no
// header can make us allocate much or walk long.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "lha/common/result.h"
#include "lha/format/crc16.h"
#include "lha/format/entry_time.h"
#include "lha/format/header_io.h"
#include "lha/format/text.h"

namespace lha {
namespace {

constexpr size_t kMaxExtTotal = 64 * 1024;  // all extended headers of one entry

// Why a header was refused. A failed check returns false up to
// read_header_raw, which throws nothing: after damage the walk meets a bad
// header at every damaged place, and an exception each made a long chain of
// them slow. parse_header_raw turns the reason into an Error.
class HeaderError {
 public:
  bool fail(const char* why) {
    why_ = why;
    return false;
  }
  const char* why() const { return why_; }

 private:
  const char* why_ = nullptr;
};

// Every check of a header's bytes. The function it is in returns bool.
#define LHA_HEADER_CHECK(ok, why)             \
  do {                                        \
    if (!(ok)) return err.fail(why);          \
  } while (0)

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }
uint64_t le64(const uint8_t* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

// Makes h the header's first `total` bytes, of which `got` are in h already.
// Grows h in place: a walk over many headers reuses one buffer. A size the
// file cannot hold fails before any room is made for it.
bool read_whole(File& f, uint64_t offset, std::vector<uint8_t>& h, size_t got, size_t total) {
  size_t have = std::min(got, total);
  const uint64_t file_size = f.size();
  if (offset > file_size || total > file_size - offset) return false;
  h.resize(total);
  return total == have || read_at(f, offset + have, h.data() + have, total - have) == total - have;
}

int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// A DOS stamp as seconds of wall-clock time. Out-of-range fields carry over
// the way mktime does (month 0 is December before, day 0 the last of the month
// before), which is what other readers show for such stamps.
int64_t dos_time_to_seconds(uint32_t v) {
  if (v == 0) return 0;
  int64_t sec = (v & 31) * 2, min = (v >> 5) & 63, hour = (v >> 11) & 31;
  int64_t day = (v >> 16) & 31, mon = (v >> 21) & 15, year = 1980 + (v >> 25);
  int64_t m0 = mon - 1;
  year += (m0 >= 0 ? m0 : m0 - 11) / 12;
  m0 = ((m0 % 12) + 12) % 12;
  int64_t days = days_from_civil(year, m0 + 1, 1) + day - 1;
  return days * 86400 + hour * 3600 + min * 60 + sec;
}

bool is_sjis_lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Appends s with its stored separators (0xFF, '\\', '/') as '/'. In
// Shift-JIS a '\\' byte can be the second half of a character, so such names
// are walked by character.
void append_normalised(std::string& out, std::string_view s, bool sjis) {
  const size_t at = out.size();
  out.resize(at + s.size());  // a byte for a byte
  char* o = out.data() + at;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<uint8_t>(s[i]);
    if (sjis && is_sjis_lead(c) && i + 1 < s.size()) {
      o[i] = s[i];
      ++i;
      o[i] = s[i];
    } else {
      o[i] = (c == 0xFF || c == '\\') ? '/' : s[i];
    }
  }
}

// The '|' between a symlink's name and target; skips Shift-JIS pairs, whose
// second byte may be '|'.
size_t find_bar(std::string_view s, bool sjis) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<uint8_t>(s[i]);
    if (sjis && is_sjis_lead(c) && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (c == '|') return i;
  }
  return std::string_view::npos;
}

// Where a field lies in the header bytes: an offset, not a pointer, since the
// buffer may still grow while further extended headers are read.
struct Field {
  size_t pos, len;
};

struct ExtState {
  std::optional<Field> name, dir;
  std::optional<Field> name16, dir16;  // UTF-16LE: 0x44, 0x45
  std::optional<size_t> crc_pos;  // where the header CRC sits in the header bytes
  std::optional<uint16_t> os9_perms;  // OS-9 attribute bits, turned into a Unix mode at the end
  // The data of the first extended headers holding two bytes: where the
  // header CRC would be if its type byte were damaged. Only the first
  // two_byte_count are read, so the array is left uninitialised: zeroing it
  // made the state too big to clear cheaply with every header.
  size_t two_byte[4];
  size_t two_byte_count = 0;
};

bool is_os9(uint8_t os_id) { return os_id == '9' || os_id == 'K'; }

// OS-9 attributes: bits 0-2 owner read/write/execute, 3-5 the same for
// everyone else, bit 7 a folder. Unix has no separate group class here.
uint32_t os9_to_unix_mode(uint16_t p) {
  auto rwx = [](unsigned n) { return (n & 1 ? 4u : 0u) | (n & 2 ? 2u : 0u) | (n & 4 ? 1u : 0u); };
  uint32_t pub = rwx((p >> 3) & 7);
  return (p & 0x80 ? 040000u : 0u) | rwx(p & 7) << 6 | pub << 3 | pub;
}

void apply_ext(Entry& e, ExtState& st, uint8_t type, const uint8_t* d, size_t n, size_t pos) {
  auto str = [&] { return std::string(reinterpret_cast<const char*>(d), n); };
  switch (type) {
    case 0x00:
      if (n >= 2) st.crc_pos = pos;
      break;
    case 0x01: st.name = Field{pos, n}; break;
    case 0x02: st.dir = Field{pos, n}; break;
    case 0x3F:
    case 0x71: e.raw_comment = str(); break;
    case 0x44: st.name16 = Field{pos, n}; break;
    case 0x45: st.dir16 = Field{pos, n}; break;
    case 0x40:
      if (n >= 1) e.dos_attr = d[0];
      break;
    case 0x41:
      if (n >= 24) {
        e.win_ctime = le64(d);
        e.win_mtime = le64(d + 8);
        e.win_atime = le64(d + 16);
        // Better than a DOS stamp (UTC and finer) where it is a usable time.
        if (auto t = filetime_to_unix(*e.win_mtime); t && e.mtime_is_local) {
          e.mtime = *t;
          e.mtime_is_local = false;
        }
      }
      break;
    case 0x42:
      if (n >= 16) {
        e.packed_size = le64(d);
        e.original_size = le64(d + 8);
      }
      break;
    case 0x50:
      if (n >= 2) {
        if (is_os9(e.os_id)) {
          st.os9_perms = le16(d);
        } else {
          e.unix_mode = le16(d);
        }
      }
      break;
    case 0x51:
      if (n >= 4) {
        e.unix_gid = le16(d);
        e.unix_uid = le16(d + 2);
      }
      break;
    case 0x52: e.unix_group = str(); break;
    case 0x53: e.unix_user = str(); break;
    case 0x54:
      if (n >= 4) {
        e.mtime = le32(d);
        e.mtime_is_local = false;
      }
      break;
    case 0xCC:  // OS-9's own block; its attributes sit at byte 7
      if (e.os_id == '9' && n >= 9) st.os9_perms = le16(d + 7);
      break;
    default: break;  // OS/2 EAs, Mac info, ...: not ours to use
  }
}

// Walks the chain of extended headers that starts at h[pos]; `width` is the
// size fields' width (2, or 4 at level 3). Headers not yet in h are read from
// the file: level 1 keeps them after the base, and some level-2 writers
// (OS-9/68K) give a header size that stops short of its last one. Sets end
// to the end of the chain.
bool walk_ext(HeaderError& err, File& f, uint64_t offset, Entry& e, ExtState& st,
              std::vector<uint8_t>& h, size_t pos, uint64_t first, int width, size_t& end) {
  uint64_t size = first;
  size_t total = 0;
  while (size != 0) {
    LHA_HEADER_CHECK(size >= 1u + width, "extended header too short");
    total += size;
    LHA_HEADER_CHECK(total <= kMaxExtTotal, "extended headers too long");
    if (pos + size > h.size()) {
      size_t have = h.size();
      LHA_HEADER_CHECK(read_whole(f, offset, h, have, pos + size), "truncated extended header");
    }
    const uint8_t* p = h.data() + pos;
    size_t data_len = size - 1 - width;
    apply_ext(e, st, p[0], p + 1, data_len, pos + 1);
    if (data_len == 2 && st.two_byte_count < std::size(st.two_byte))
      st.two_byte[st.two_byte_count++] = pos + 1;
    pos += size;
    size = width == 2 ? le16(p + size - 2) : le32(p + size - 4);
  }
  end = pos;
  return true;
}

// The header's CRC, computed with the two bytes at `at` zeroed and the
// type byte before them read as `type`.
bool crc_stored_at(std::vector<uint8_t>& h, size_t at, uint8_t type) {
  const uint8_t lo = h[at], hi = h[at + 1], was = h[at - 1];
  h[at] = h[at + 1] = 0;
  h[at - 1] = type;
  uint16_t crc = crc16(0, h.data(), h.size());
  h[at] = lo;
  h[at + 1] = hi;
  h[at - 1] = was;
  return crc == (lo | hi << 8);
}

bool verify_header_crc(HeaderError& err, const ExtState& st, std::vector<uint8_t>& h) {
  if (st.crc_pos) {
    LHA_HEADER_CHECK(crc_stored_at(h, *st.crc_pos, 0x00), "header CRC mismatch");
    return true;
  }
  // No CRC header: but a two-byte one that holds the CRC of the header as it
  // would be with that one's type 0x00 is the CRC header, its type damaged
  // (which would otherwise turn the check off).
  for (size_t i = 0; i < st.two_byte_count; ++i)
    LHA_HEADER_CHECK(!crc_stored_at(h, st.two_byte[i], 0x00), "damaged type of the header CRC");
  return true;
}

// Whether a stored name part holds Shift-JIS: always on the systems that
// wrote it, else unless it is valid UTF-8 (0xFF separates folders and is
// never part of a UTF-8 name, so the parts between are checked).
bool part_is_sjis(std::string_view part, uint8_t os_id) {
  if (os_id != 'U' && os_id != 0) return true;
  if (is_ascii(part)) return false;
  size_t from = 0;
  for (size_t i = 0; i <= part.size(); ++i) {
    if (i < part.size() && static_cast<uint8_t>(part[i]) != 0xFF) continue;
    if (!is_valid_utf8(part.substr(from, i - from))) return true;
    from = i + 1;
  }
  return false;
}

std::string_view field_of(const std::vector<uint8_t>& h, Field f) {
  return std::string_view(reinterpret_cast<const char*>(h.data()) + f.pos, f.len);
}

// The name and folder parts in UTF-8 when 0x44 or 0x45 is there: a part
// without its UTF-16 header comes from the code-page field, converted by a
// guess on that part alone. Returns kNone without either, or why one of
// them is unusable (then the code-page fields give the whole name).
Utf16Name utf16_parts(const Entry& e, const ExtState& st, const std::vector<uint8_t>& h,
                      std::string_view name, std::string_view dir, std::string& u_name,
                      std::string& u_dir) {
  if (!st.name16 && !st.dir16) return Utf16Name::kNone;
  auto part = [&](const std::optional<Field>& wide, std::string_view narrow, std::string& out) {
    if (wide) return append_utf16le(out, field_of(h, *wide));
    std::string norm;
    bool sjis = part_is_sjis(narrow, e.os_id);
    append_normalised(norm, narrow, sjis);
    out = to_utf8(norm, guess_charset({norm}, e.os_id));
    return Utf16Name::kUsed;
  };
  Utf16Name n = part(st.name16, name, u_name);
  if (n != Utf16Name::kUsed) return n;
  return part(st.dir16, dir, u_dir);
}

void finish_names(Entry& e, const ExtState& st, const std::vector<uint8_t>& h,
                  std::string_view base_name) {
  std::string_view name = st.name ? field_of(h, *st.name) : base_name;
  std::string_view dir = st.dir ? field_of(h, *st.dir) : std::string_view();
  // UTF-16 parts are UTF-8 from here on: never Shift-JIS.
  std::string u_name, u_dir;
  e.utf16 = utf16_parts(e, st, h, name, dir, u_name, u_dir);
  const bool wide = e.utf16 == Utf16Name::kUsed;
  if (wide) name = u_name, dir = u_dir;
  auto sjis = [&](std::string_view part) { return !wide && part_is_sjis(part, e.os_id); };
  std::string path;
  if (!dir.empty()) {
    path.reserve(dir.size() + 1 + name.size());
    append_normalised(path, dir, sjis(dir));
    if (path.back() != '/' && !name.empty()) path += '/';
  } else {
    path.reserve(name.size());
  }
  append_normalised(path, name, sjis(name));
  // A symlink is "name|target"; a target with folders puts part of it in
  // the folder field, so split the whole path.
  bool lhd = e.method == Method::kLhd;
  bool link_mode = e.unix_mode && (*e.unix_mode & 0170000) == 0120000;
  if (lhd || link_mode) {
    size_t bar = find_bar(path, sjis(path));
    if (bar != std::string::npos) {
      e.raw_symlink_target = path.substr(bar + 1);
      path.resize(bar);
    }
  }
  bool trailing = !path.empty() && path.back() == '/';
  e.is_dir = (lhd && e.raw_symlink_target.empty()) || trailing;
  // Some writers store an empty folder as -lh0- with a trailing '/'; it has
  // nothing to decode whatever its method says.
  if (e.is_dir) e.method = Method::kLhd;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  e.raw_path = std::move(path);
  // Already UTF-8: whatever charset the archive's other names are in.
  if (wide) {
    e.path = e.raw_path;
    e.symlink_target = e.raw_symlink_target;
  }
}

}  // namespace

namespace {

// One header into e: true for an entry; false at the end mark, or for a
// damaged header with err.why() set.
bool parse_core(File& f, uint64_t offset, std::vector<uint8_t>& h, Entry& e, HeaderError& err) {
  const uint64_t file_size = f.size();
  if (offset >= file_size) return false;
  h.assign(32, 0);
  size_t got = read_at(f, offset, h.data(), h.size());
  auto has_method = [&] { return got >= 7 && h[2] == '-' && h[6] == '-'; };
  // A 0 byte ends the archive; a level-2 header whose size is a multiple of
  // 256 also starts with 0, so look at the level before calling it the end.
  if (h[0] == 0 && !(got >= 21 && h[20] == 2 && has_method())) return false;
  LHA_HEADER_CHECK(got >= 22, "truncated");
  LHA_HEADER_CHECK(has_method(), "no method id");

  // e is reset here, not by the caller: a walk after damage meets bytes that
  // are no header at every damaged place, and those cost no reset.
  e = Entry();
  std::memcpy(e.method_id, &h[2], 5);
  e.method_id[5] = 0;
  e.method = parse_method(std::string_view(e.method_id, 5));
  e.level = h[20];
  e.packed_size = le32(&h[7]);
  e.original_size = le32(&h[11]);
  e.header_offset = offset;

  ExtState st;
  std::string base_name;
  size_t header_size = 0;

  if (e.level == 0 || e.level == 1) {
    size_t base = size_t(h[0]) + 2;
    size_t n = h[21];
    // A level-0 header may stop right after the name: no CRC is stored.
    const bool no_crc = e.level == 0 && base == 22 + n;
    LHA_HEADER_CHECK(no_crc || base >= 24 + n + (e.level == 1 ? 3 : 0),
                     "name longer than the header");
    LHA_HEADER_CHECK(read_whole(f, offset, h, got, base), "truncated");
    uint8_t sum = 0;
    for (size_t i = 2; i < base; ++i) sum = static_cast<uint8_t>(sum + h[i]);
    LHA_HEADER_CHECK(sum == h[1], "header checksum mismatch");
    base_name.assign(reinterpret_cast<const char*>(&h[22]), n);
    // The Amiga programs put the file's comment after a NUL in the name.
    if (size_t nul = base_name.find('\0'); nul != std::string::npos) {
      e.raw_comment = base_name.substr(nul + 1);
      base_name.resize(nul);
    }
    if (!no_crc) e.crc = le16(&h[22 + n]);
    e.dos_attr = h[19];
    e.mtime = dos_time_to_seconds(le32(&h[15]));
    e.mtime_is_local = e.mtime != 0;
    if (e.level == 0) {
      size_t x = std::min(24 + n, base), rest = base - x;
      if (std::memcmp(e.method_id, "-pm", 3) == 0) {
        // PMarc keeps a free-text comment here, whatever its first byte.
        e.raw_comment.assign(reinterpret_cast<const char*>(&h[x]), rest);
      } else if (rest >= 3 && h[x] == '9') {  // OS-9: '9', attributes
        e.os_id = '9';
        st.os9_perms = le16(&h[x + 1]);
      } else if (rest >= 16 && h[x] == 'K') {  // OS-9/68K: 'K', version, mtime, ?, attributes, uid, gid
        e.os_id = 'K';
        e.mtime = le32(&h[x + 2]);
        e.mtime_is_local = false;
        st.os9_perms = le16(&h[x + 10]);
        e.unix_uid = le16(&h[x + 12]);
        e.unix_gid = le16(&h[x + 14]);
      } else if (rest >= 1 && h[x] == 'U') {  // Unix extension of level 0
        e.os_id = 'U';
        if (rest >= 6) {
          e.mtime = le32(&h[x + 2]);
          e.mtime_is_local = false;
        }
        if (rest >= 8) e.unix_mode = le16(&h[x + 6]);
        if (rest >= 12) {
          e.unix_uid = le16(&h[x + 8]);
          e.unix_gid = le16(&h[x + 10]);
        }
      }
      header_size = base;
    } else {
      e.os_id = h[24 + n];
      // LHARK marks its own -lh7- variant only by this OS id.
      if (e.os_id == ' ' && e.method == Method::kLh7) e.method = Method::kLk7;
      size_t end = 0;
      if (!walk_ext(err, f, offset, e, st, h, base, le16(&h[base - 2]), 2, end)) return false;
      // The extended headers lie in the data area and count in its size.
      size_t ext_total = end - base;
      LHA_HEADER_CHECK(ext_total <= e.packed_size, "extended headers larger than the entry");
      e.packed_size -= ext_total;
      header_size = h.size();
    }
  } else if (e.level == 2) {
    size_t total = le16(&h[0]);
    LHA_HEADER_CHECK(total >= 26, "header too short");
    LHA_HEADER_CHECK(read_whole(f, offset, h, got, total), "truncated");
    e.mtime = le32(&h[15]);
    e.crc = le16(&h[21]);
    e.os_id = h[23];
    size_t end = 0;
    if (!walk_ext(err, f, offset, e, st, h, 26, le16(&h[24]), 2, end)) return false;
    header_size = std::max(total, end);
  } else if (e.level == 3) {
    LHA_HEADER_CHECK(le16(&h[0]) == 4, "bad word size");
    LHA_HEADER_CHECK(got >= 32, "truncated");
    uint64_t total = le32(&h[24]);
    LHA_HEADER_CHECK(total >= 32 && total <= 32 + kMaxExtTotal, "bad header size");
    LHA_HEADER_CHECK(read_whole(f, offset, h, got, static_cast<size_t>(total)), "truncated");
    e.mtime = le32(&h[15]);
    e.crc = le16(&h[21]);
    e.os_id = h[23];
    size_t end = 0;
    if (!walk_ext(err, f, offset, e, st, h, 32, le32(&h[28]), 4, end)) return false;
    header_size = std::max<size_t>(total, end);
  } else {
    LHA_HEADER_CHECK(false, "unknown header level");
  }
  if (!verify_header_crc(err, st, h)) return false;
  if (st.os9_perms) e.unix_mode = os9_to_unix_mode(*st.os9_perms);

  e.header_size = static_cast<uint32_t>(header_size);
  e.data_offset = offset + header_size;
  finish_names(e, st, h, base_name);
  return true;
}

}  // namespace

HeaderRead read_header_raw(File& f, uint64_t offset, std::vector<uint8_t>& h, Entry& e,
                           const char** why) {
  HeaderError err;
  if (parse_core(f, offset, h, e, err)) return HeaderRead::kEntry;
  if (!err.why()) return HeaderRead::kEnd;
  if (why) *why = err.why();
  return HeaderRead::kBad;
}

bool parse_header_raw(File& f, uint64_t offset, std::vector<uint8_t>& h, Entry& e) {
  const char* why = "";
  switch (read_header_raw(f, offset, h, e, &why)) {
    case HeaderRead::kEntry: return true;
    case HeaderRead::kEnd: return false;
    case HeaderRead::kBad: break;
  }
  throw Error(kErrBadHeader, "damaged header at offset " + std::to_string(offset) + ": " + why);
}

std::optional<Entry> parse_header(File& f, uint64_t offset) {
  std::vector<uint8_t> h;
  Entry e;
  if (!parse_header_raw(f, offset, h, e)) return std::nullopt;
  Charset cs = guess_charset({e.raw_path}, e.os_id);
  if (e.utf16 != Utf16Name::kUsed) {
    e.path = to_utf8(e.raw_path, cs);
    e.symlink_target = to_utf8(e.raw_symlink_target, cs);
  }
  e.comment = to_utf8(e.raw_comment, cs);
  return e;
}

}  // namespace lha
