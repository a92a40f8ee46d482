// Writing one entry header at level 0, 1 or 2.
//
// Level 0 keeps the whole path in the base header ('\' between folders, the
// DOS convention) and a DOS timestamp in local time. Level 1 keeps the file
// name in the base header and the folder in extended header 0x02; its
// "skip size" counts the extended headers too. Level 2 is all extended
// headers, a Unix timestamp (UTC) and a CRC-16 over the whole header (0x00).
// Levels 0/1 carry a byte-sum checksum of the base header instead.
//
// The writer is also used to patch a header once the packed size and CRC are
// known, so its length must depend only on the name, the attributes and
// whether the sizes need 64 bits, never on the values being patched.
#include <cstring>
#include <string>
#include <vector>

#include "lha/common/result.h"
#include "lha/format/crc16.h"
#include "lha/format/header_io.h"
#include "lha/format/text.h"
#include "lha/sys/fs.h"

namespace lha {
namespace {

using Bytes = std::vector<uint8_t>;

void put8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
void put16(Bytes& b, uint32_t v) {
  put8(b, v & 0xFF);
  put8(b, (v >> 8) & 0xFF);
}
void put32(Bytes& b, uint64_t v) {
  put16(b, static_cast<uint32_t>(v & 0xFFFF));
  put16(b, static_cast<uint32_t>((v >> 16) & 0xFFFF));
}
void put64(Bytes& b, uint64_t v) {
  put32(b, v & 0xFFFFFFFFu);
  put32(b, v >> 32);
}
void put_bytes(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
void set16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// An extended header: type, data, then the size of the next one (patched by
// the caller as the list grows).
void put_ext(Bytes& b, uint8_t type, const Bytes& data) {
  put8(b, type);
  b.insert(b.end(), data.begin(), data.end());
  put16(b, 0);
}
uint32_t ext_size(const Bytes& data) { return static_cast<uint32_t>(data.size() + 3); }

// The DOS date/time pair of a wall-clock time: the date in the high 16 bits.
// Out of range years clamp to what DOS can say (1980..2107).
uint32_t dos_stamp(int64_t local) {
  constexpr int64_t k1980 = 315532800;   // 1980-01-01 00:00:00
  constexpr int64_t k2108 = 4354819200;  // 2108-01-01 00:00:00
  if (local < k1980) local = k1980;
  if (local >= k2108) local = k2108 - 2;
  int64_t days = local / 86400;
  int64_t secs = local % 86400;
  // Civil date from days since 1970 (Howard Hinnant's algorithm).
  int64_t z = days + 719468;
  int64_t era = z / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  uint32_t date = static_cast<uint32_t>(((y - 1980) << 9) | (m << 5) | d);
  uint32_t time = static_cast<uint32_t>(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) |
                                        ((secs % 60) / 2));
  return (date << 16) | time;
}

int64_t utc_of(const Entry& e) {
  return e.mtime_is_local ? e.mtime - fs::local_utc_offset(e.mtime) : e.mtime;
}
int64_t local_of(const Entry& e) {
  return e.mtime_is_local ? e.mtime : e.mtime + fs::local_utc_offset(e.mtime);
}

// The path split into its folder part and its last component, converted to
// the archive's charset. A folder entry is all folder.
struct SplitName {
  std::vector<std::string> folders;
  std::string file;
};

// A symbolic link is the one string "path|target", split like any path at
// its last '/': d/alink -> ../x keeps "d/alink|../" as its folder and "x" as
// its name. That is how the classic Unix archiver stores links, and what
// lhasa reads (a '/' in the name field it cleans, or stops the archive at).
// The target's parts are kept as they are, empty ones too; a target ending
// in '/' leaves the name field empty, which every reader joins back.
SplitName split_link(const Entry& e, Charset cs) {
  SplitName s;
  std::string path = e.path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::string whole = path + "|" + e.symlink_target;
  size_t last = whole.rfind('/');
  if (last == std::string::npos) {
    s.file = from_utf8(whole, cs);
    return s;
  }
  s.file = from_utf8(whole.substr(last + 1), cs);
  for (size_t start = 0;;) {
    size_t slash = whole.find('/', start);
    s.folders.push_back(from_utf8(whole.substr(start, slash - start), cs));
    if (slash == last) break;
    start = slash + 1;
  }
  return s;
}

SplitName split_name(const Entry& e, Charset cs) {
  if (!e.symlink_target.empty()) return split_link(e, cs);
  SplitName s;
  std::string path = e.path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  size_t start = 0;
  std::vector<std::string> parts;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(from_utf8(path.substr(start, slash - start), cs));
    start = slash + 1;
  }
  if (!e.is_dir && !parts.empty()) {
    s.file = parts.back();
    parts.pop_back();
  }
  s.folders = std::move(parts);
  return s;
}

std::string join(const std::vector<std::string>& parts, char sep, bool trailing) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  if (trailing && !parts.empty()) out += sep;
  return out;
}

const char* method_of(const Entry& e) {
  if (e.method_id[0]) return e.method_id;
  return method_name(e.is_dir ? Method::kLhd : e.method);
}

uint8_t byte_sum(const Bytes& b, size_t from) {
  uint32_t sum = 0;
  for (size_t i = from; i < b.size(); ++i) sum += b[i];
  return static_cast<uint8_t>(sum);
}

void check_32bit(const Entry& e, int level) {
  if (e.packed_size > 0xFFFFFFFFu || e.original_size > 0xFFFFFFFFu)
    throw Error(kErrWrite, "file too large for header level " + std::to_string(level) + ": " +
                               e.path);
}

// Fields shared by every level: method, sizes, stamp, attribute, level.
void put_common(Bytes& b, const Entry& e, uint64_t packed, uint32_t stamp, uint8_t attr, int level) {
  const char* m = method_of(e);
  b.insert(b.end(), m, m + 5);
  put32(b, packed & 0xFFFFFFFFu);
  put32(b, e.original_size & 0xFFFFFFFFu);
  put32(b, stamp);
  put8(b, attr);
  put8(b, static_cast<uint32_t>(level));
}

Bytes encode_level0(const Entry& e, Charset cs) {
  check_32bit(e, 0);
  SplitName s = split_name(e, cs);
  std::string name = join(s.folders, '\\', e.is_dir);
  if (!e.is_dir) {
    if (!s.folders.empty()) name += '\\';
    name += s.file;
  }
  if (name.size() > 233)
    throw Error(kErrUsage, "name too long for header level 0: " + e.path);
  Bytes b = {0, 0};
  put_common(b, e, e.packed_size, dos_stamp(local_of(e)), e.dos_attr, 0);
  put8(b, static_cast<uint32_t>(name.size()));
  put_bytes(b, name);
  put16(b, e.crc.value_or(0));
  b[0] = static_cast<uint8_t>(b.size() - 2);
  b[1] = byte_sum(b, 2);
  return b;
}

// The extended headers of levels 1 and 2, each as (type, data).
struct Ext {
  uint8_t type;
  Bytes data;
};

std::vector<Ext> name_exts(const SplitName& s, bool name_in_ext) {
  std::vector<Ext> x;
  if (name_in_ext) {
    x.push_back({0x01, Bytes(s.file.begin(), s.file.end())});
  }
  if (!s.folders.empty()) {
    std::string d = join(s.folders, '\xFF', true);
    x.push_back({0x02, Bytes(d.begin(), d.end())});
  }
  return x;
}

std::vector<Ext> attr_exts(const Entry& e, int level) {
  std::vector<Ext> x;
  Bytes attr;
  put16(attr, e.dos_attr);
  x.push_back({0x40, attr});
  if (e.win_mtime) {
    Bytes t;
    put64(t, e.win_ctime.value_or(*e.win_mtime));
    put64(t, *e.win_mtime);
    put64(t, e.win_atime.value_or(*e.win_mtime));
    x.push_back({0x41, t});
  }
  if (e.unix_mode) {
    Bytes m;
    put16(m, *e.unix_mode & 0xFFFF);
    x.push_back({0x50, m});
  }
  if (e.unix_uid || e.unix_gid) {
    Bytes ids;
    put16(ids, e.unix_gid.value_or(0) & 0xFFFF);
    put16(ids, e.unix_uid.value_or(0) & 0xFFFF);
    x.push_back({0x51, ids});
  }
  if (level == 1 && e.unix_mode) {  // level 1 has only a DOS stamp in its base header
    Bytes t;
    put32(t, static_cast<uint64_t>(utc_of(e)) & 0xFFFFFFFFu);
    x.push_back({0x54, t});
  }
  return x;
}

// Appends the list, each header followed by the size of the next; the size
// of the first goes where `first_size_at` points.
void put_exts(Bytes& b, size_t first_size_at, const std::vector<Ext>& x) {
  size_t size_at = first_size_at;
  for (const Ext& e : x) {
    if (ext_size(e.data) > 0xFFFF) throw Error(kErrUsage, "name too long");
    set16(b, size_at, ext_size(e.data));
    put_ext(b, e.type, e.data);
    size_at = b.size() - 2;
  }
}

Bytes encode_level1(const Entry& e, Charset cs, uint8_t os_id) {
  check_32bit(e, 1);
  SplitName s = split_name(e, cs);
  std::string base_name = e.is_dir ? std::string() : s.file;
  // The base header's size is one byte: a long name moves to 0x01.
  bool name_in_ext = base_name.size() > 200;
  if (name_in_ext) base_name.clear();
  std::vector<Ext> x = name_exts(s, name_in_ext);
  for (Ext& a : attr_exts(e, 1)) x.push_back(std::move(a));
  uint64_t ext_total = 0;
  for (const Ext& a : x) ext_total += ext_size(a.data);
  if (e.packed_size + ext_total > 0xFFFFFFFFu)
    throw Error(kErrWrite, "file too large for header level 1: " + e.path);

  Bytes b = {0, 0};
  // Byte 19 is reserved at level 1 and must read 0x20 (bsdtar will not take
  // the archive otherwise); the attribute travels in 0x40.
  put_common(b, e, e.packed_size + ext_total, dos_stamp(local_of(e)), 0x20, 1);
  put8(b, static_cast<uint32_t>(base_name.size()));
  put_bytes(b, base_name);
  put16(b, e.crc.value_or(0));
  put8(b, os_id);
  size_t first = b.size();
  put16(b, 0);
  b[0] = static_cast<uint8_t>(b.size() - 2);
  put_exts(b, first, x);
  // The checksum covers the base header only.
  uint32_t sum = 0;
  for (size_t i = 2; i < size_t{b[0]} + 2; ++i) sum += b[i];
  b[1] = static_cast<uint8_t>(sum);
  return b;
}

Bytes encode_level2(const Entry& e, Charset cs, uint8_t os_id) {
  SplitName s = split_name(e, cs);
  bool wide = e.packed_size > 0xFFFFFFFFu || e.original_size > 0xFFFFFFFFu;
  std::vector<Ext> x;
  x.push_back({0x00, Bytes{0, 0}});  // header CRC, filled in last
  std::vector<Ext> names = name_exts(s, !e.is_dir);
  x.insert(x.end(), names.begin(), names.end());
  for (Ext& a : attr_exts(e, 2)) x.push_back(std::move(a));
  if (wide) {
    Bytes sz;
    put64(sz, e.packed_size);
    put64(sz, e.original_size);
    x.push_back({0x42, sz});
  }

  Bytes b = {0, 0};
  // With 0x42 the base fields keep the low 32 bits; readers take 0x42.
  put_common(b, e, e.packed_size, static_cast<uint32_t>(utc_of(e) & 0xFFFFFFFF), 0x20, 2);
  put16(b, e.crc.value_or(0));
  put8(b, os_id);
  size_t first = b.size();
  put16(b, 0);
  put_exts(b, first, x);
  // A header whose size has a zero low byte would read as the end-of-archive
  // mark; one byte of padding after the list avoids it.
  if ((b.size() & 0xFF) == 0) put8(b, 0);
  if (b.size() > 0xFFFF) throw Error(kErrUsage, "header too long: " + e.path);
  set16(b, 0, static_cast<uint32_t>(b.size()));
  // The CRC ext is the first one: its data starts right after its type byte.
  set16(b, first + 3, crc16(0, b.data(), b.size()));
  return b;
}

}  // namespace

// Level 0 stores no mode, so no reader would make a link of it (they write
// a file holding nothing): a link is that one entry at level 1, which every
// reader of level 0 archives reads as well.
int header_level_for(const Entry& e, int level) {
  return level == 0 && !e.symlink_target.empty() ? 1 : level;
}

uint32_t write_header(OutStream& out, const Entry& e, int level, Charset cs) {
  uint8_t os_id = e.os_id ? e.os_id : 'M';
  level = header_level_for(e, level);
  Bytes b;
  switch (level) {
    case 0: b = encode_level0(e, cs); break;
    case 1: b = encode_level1(e, cs, os_id); break;
    case 2: b = encode_level2(e, cs, os_id); break;
    default: throw Error(kErrUsage, "header level " + std::to_string(level) + " is not written");
  }
  out.write(b.data(), b.size());
  return static_cast<uint32_t>(b.size());
}

}  // namespace lha
