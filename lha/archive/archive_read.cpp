// Reading an archive: where it starts, its headers in order (header_walk.cpp
// reads on after damage), the charset of its names, and a decoder over one
// entry's data.
//
// Self-extracting archives put a program before the first header (MS-DOS and
// Windows .exe/.com, Amiga, X68000, Atari stubs), so when offset 0 holds no
// header we scan the first kScanLimit bytes for one. A candidate must parse
// (checksum, header CRC) and be followed by the end mark, the end of the file
// or another good header, so a "-lh5-" string inside the stub is not taken
// for the archive. What lies before it must also begin the way a program
// does; anything else there (zeros, text, the data of an entry whose header
// is gone) is damage.
#include <algorithm>
#include <cstring>

#include "lha/archive/archive.h"
#include "lha/archive/header_walk.h"
#include "lha/common/result.h"
#include "lha/format/text.h"

namespace lha {
namespace {

using archive_detail::fits;
using archive_detail::HeaderWalk;
using archive_detail::looks_like_header;

constexpr uint64_t kScanLimit = 4 * 1024 * 1024;

// The header at offset (names as stored), or nullopt at the end mark or
// for a damaged one.
std::optional<Entry> try_parse(File& f, uint64_t offset) {
  thread_local std::vector<uint8_t> buf;
  Entry e;
  if (read_header_raw(f, offset, buf, e, nullptr) != HeaderRead::kEntry) return std::nullopt;
  return e;
}

// A good header at offset whose successor is the end or another good header.
bool is_archive_start(File& f, uint64_t offset, uint64_t file_size) {
  auto e = try_parse(f, offset);
  if (!e || !fits(*e, file_size)) return false;
  uint64_t next = e->data_offset + e->packed_size;
  if (next == file_size) return true;
  uint8_t b = 1;
  f.seek(next);
  if (f.read(&b, 1) == 1 && b == 0) return true;
  return try_parse(f, next).has_value();
}

// The first archive start at or after `from`, within the scan limit and
// the walk's budget.
std::optional<uint64_t> find_start(HeaderWalk& walk, uint64_t file_size, uint64_t from) {
  File& f = walk.file();
  std::vector<uint8_t> buf;
  uint64_t limit = std::min(file_size, kScanLimit);
  const size_t kChunk = 64 * 1024, kOverlap = 32;
  for (uint64_t base = from; base < limit && !walk.spent(); base += kChunk) {
    buf.resize(static_cast<size_t>(std::min<uint64_t>(kChunk + kOverlap, file_size - base)));
    size_t got = read_at(f, base, buf.data(), buf.size());
    if (got < 22) break;
    size_t end = std::min<size_t>(got - 21, kChunk);
    for (size_t i = 0; i < end; ++i) {
      if (buf[i + 2] != '-' || !looks_like_header(&buf[i])) continue;
      if (walk.spent()) return std::nullopt;
      if (is_archive_start(f, base + i, file_size)) return base + i;
    }
  }
  return std::nullopt;
}

// A header with a damaged method id: a level byte, and at level 0/1 a
// printable name inside the header, at level 2 a size below 256 and an OS id.
bool header_shaped(const uint8_t* b, size_t n) {
  if (n < 24 || b[20] > 2) return false;
  auto letter = [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (b[20] == 2) return b[1] == 0 && letter(b[23]);
  size_t len = b[21];
  if (len == 0 || len + 24 > size_t(b[0]) + 2 || 22 + len > n) return false;
  return std::all_of(b + 22, b + 22 + len, [](uint8_t c) { return c >= 0x20; });
}

// The first bytes of the programs self-extracting archives are made of: MZ
// (DOS and Windows), ELF, an Amiga hunk file, X68000's "HU", Atari's 0x601A,
// the jump a DOS or CP/M .com starts with (unless the bytes look like a
// header with a damaged method id), PMarc's "-pms-" header; or a MacBinary
// header in front of the archive (the data fork at 128).
bool begins_like_program(const uint8_t* b, size_t n, uint64_t start) {
  auto is = [&](const char* sig, size_t len) { return n >= len && std::memcmp(b, sig, len) == 0; };
  if (is("MZ", 2) || is("\x7F" "ELF", 4) || is("\0\0\x03\xF3", 4) || is("HU", 2) ||
      is("\x60\x1A", 2))
    return true;
  if (n >= 1 && (b[0] == 0xE9 || b[0] == 0xEB || b[0] == 0xC3) && !header_shaped(b, n)) return true;
  if (n >= 7 && std::memcmp(b + 2, "-pms-", 5) == 0) return true;
  return start == 128 && n >= 83 && b[0] == 0 && b[1] >= 1 && b[1] <= 63 && b[74] == 0 &&
         b[82] == 0;
}

// A stub may carry a small archive of its own (the Amiga one holds its usage
// text): an end mark followed within a few bytes (alignment, a little code)
// by another archive ends the stub's archive, and that one is the payload. A
// run of zeros after the mark is a zeroed header instead: damage, read on.
uint64_t skip_stub_archives(HeaderWalk& walk, uint64_t file_size, uint64_t start) {
  File& f = walk.file();
  for (int stubs = 0; stubs < 8; ++stubs) {
    std::optional<uint64_t> mark = walk.plain_end(start, 256);
    if (!mark || *mark + 1 >= file_size) break;
    uint8_t after[8] = {1};
    size_t got = read_at(f, *mark + 1, after, sizeof after);
    if (got == sizeof after && std::all_of(after, after + got, [](uint8_t c) { return c == 0; }))
      break;
    std::optional<uint64_t> later = find_start(walk, file_size, *mark + 1);
    if (!later || *later - *mark > 64) break;
    start = *later;
  }
  return start;
}

// Sets a.start (and, for bytes before it that are neither a program nor an
// archive, a.damaged); returns false for an empty archive.
void locate(HeaderWalk& walk, uint64_t file_size, Archive& a) {
  File& f = walk.file();
  uint8_t head[128] = {};
  size_t got = read_at(f, 0, head, sizeof head);
  // A header at 0, damaged or not: the walk reads on from there.
  if (head[0] == 0 && walk.only_padding(0)) return;  // an end mark and padding: empty
  if (got >= 22 && looks_like_header(head)) return;
  std::optional<uint64_t> start = find_start(walk, file_size, 0);
  if (!start && head[0] == 0) start = walk.find_header(1);  // a zeroed first header, say
  if (!start) throw Error(kErrNotArchive, "no LHA header found");
  if (begins_like_program(head, got, *start)) {
    a.start = skip_stub_archives(walk, file_size, *start);
    return;
  }
  a.start = *start;
  a.damaged.push_back({0, *start, "no header at the start of the file"});
  a.damage_places = 1;
  a.damage_text = a.damaged.back().why;
  a.damage = kErrDamaged;
}

uint8_t common_os_id(const size_t (&count)[256]) {
  uint8_t best = 0;
  for (unsigned os = 1; os < 256; ++os)
    if (count[os] > count[best]) best = static_cast<uint8_t>(os);
  return best;
}

// Room for the entries still to come, judged by the bytes each took so far,
// so a large archive grows its table once or twice instead of doubling (each
// step copies and touches the memory anew). Growth stays geometric when the
// guess falls short, and bounded when it runs high.
size_t expected_entries(size_t have, uint64_t consumed, uint64_t remaining) {
  uint64_t per_entry = have ? std::max<uint64_t>(consumed / have, 1) : remaining;
  uint64_t guess = remaining / std::max<uint64_t>(per_entry, 1);
  guess += guess / 8 + 16;
  uint64_t most = std::max<uint64_t>(uint64_t{have} * 8 + 64, 1 << 16);
  return have + static_cast<size_t>(std::clamp<uint64_t>(guess, have / 2 + 16, most));
}

void convert_names(Entry& e, Charset cs) {
  if (e.path.empty()) e.path = to_utf8(e.raw_path, cs);
  if (!e.raw_symlink_target.empty() && e.symlink_target.empty())  // not from UTF-16
    e.symlink_target = to_utf8(e.raw_symlink_target, cs);
  if (!e.raw_comment.empty()) e.comment = to_utf8(e.raw_comment, cs);
}

// Nothing read from a file that starts with a damaged header: not an
// archive we can use at all.
void refuse_unreadable(const Archive& a) {
  if (a.count == 0 && a.start == 0 && !a.damaged.empty() && a.damaged[0].offset == 0)
    throw Error(kErrBadHeader, "damaged header at offset 0: " + a.damage_text);
}

// The entry's packed bytes and nothing else. Seeks before every read, so
// other readers of the same File do not disturb it.
class RegionStream final : public InStream {
 public:
  // A kept truncated entry may claim any size: the end saturates, reads stop
  // at the end of the file.
  RegionStream(File& f, uint64_t begin, uint64_t size)
      : f_(f), pos_(begin), end_(begin + std::min(size, ~uint64_t{0} - begin)) {}
  size_t read(uint8_t* buf, size_t n) override {
    if (pos_ >= end_) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, end_ - pos_));
    f_.seek(pos_);
    size_t k = f_.read(buf, n);
    pos_ += k;
    return k;
  }

 private:
  File& f_;
  uint64_t pos_, end_;
};

// Owns the region the codec reads from, so the pair lives as one object.
class EntryDecoder final : public Decoder {
 public:
  EntryDecoder(File& f, const Entry& e) : region_(f, e.data_offset, e.packed_size) {
    codec_ = make_decoder(e.method, region_, e.packed_size, e.original_size);
  }
  size_t read(uint8_t* out, size_t n) override { return codec_->read(out, n); }
  const uint8_t* view(size_t n, size_t* got) override { return codec_->view(n, got); }

 private:
  RegionStream region_;
  std::unique_ptr<Decoder> codec_;
};

}  // namespace

Archive read_archive(File& f) {
  const uint64_t file_size = f.size();
  Archive a;
  if (file_size == 0) return a;  // what "a" makes of an empty file: an empty archive
  HeaderWalk walk(f, file_size);
  locate(walk, file_size, a);
  size_t os_count[256] = {};
  walk.run(a, [&](Entry& e) {
    if (a.entries.size() == a.entries.capacity())
      a.entries.reserve(expected_entries(a.entries.size(), e.header_offset - a.start,
                                         file_size - e.header_offset));
    ++os_count[e.os_id];
    a.entries.push_back(std::move(e));
  });
  a.work = walk.work();
  a.count = a.entries.size();
  refuse_unreadable(a);

  // Only names with a byte above 0x7F tell charsets apart; the walk gave the
  // others their path already.
  CharsetVote vote;
  for (const Entry& e : a.entries)
    if (e.path.empty()) vote.add(e.raw_path);
  a.charset = vote.decide(common_os_id(os_count));
  for (Entry& e : a.entries) convert_names(e, a.charset);
  return a;
}

Archive walk_archive(File& f, const std::function<void(const Entry&)>& visit) {
  const uint64_t file_size = f.size();
  Archive a;
  if (file_size == 0) return a;
  HeaderWalk walk(f, file_size);
  locate(walk, file_size, a);
  size_t os_count[256] = {};
  CharsetVote vote;
  std::vector<uint64_t> later;  // headers to visit once the charset is known
  walk.run(a, [&](Entry& e) {
    ++a.count;
    ++os_count[e.os_id];
    if (e.path.empty()) vote.add(e.raw_path);
    if (later.empty() && !e.path.empty() && is_ascii(e.raw_symlink_target) &&
        is_ascii(e.raw_comment)) {
      e.symlink_target = e.raw_symlink_target;
      e.comment = e.raw_comment;
      visit(e);
    } else {
      later.push_back(e.header_offset);
    }
  });
  a.work = walk.work();
  refuse_unreadable(a);
  a.charset = vote.decide(common_os_id(os_count));
  std::vector<uint8_t> buf;
  Entry e;
  for (uint64_t offset : later) {
    parse_header_raw(f, offset, buf, e);  // resets e; an ASCII name converts as itself
    convert_names(e, a.charset);
    visit(e);
  }
  return a;
}

Charset guess_archive_charset(const std::vector<Entry>& entries) {
  // Only names with a byte above 0x7F tell charsets apart.
  size_t os_count[256] = {};
  CharsetVote vote;
  for (const Entry& e : entries) {
    ++os_count[e.os_id];
    if (!is_ascii(e.raw_path) && e.utf16 != Utf16Name::kUsed) vote.add(e.raw_path);
  }
  return vote.decide(common_os_id(os_count));
}

std::string damage_report(const Archive& a) {
  std::string out;
  for (const Damage& d : a.damaged)
    out += "damage at offset " + std::to_string(d.offset) + " (" + std::to_string(d.length) +
           " bytes): " + d.why + "\n";
  if (a.damage == kOk) return out;
  const size_t places = std::max(a.damage_places, a.damaged.size());
  if (places > a.damaged.size())
    out += "damage in " + std::to_string(places - a.damaged.size()) + " more places after these\n";
  out += "damaged archive: " + std::to_string(a.count) + (a.count == 1 ? " entry" : " entries") +
         " read, damage in " + std::to_string(places) + (places == 1 ? " place" : " places") +
         "\n";
  return out;
}

std::unique_ptr<Decoder> open_entry(File& f, const Entry& e) {
  // Named by the id as stored (v shows it the same way), not a placeholder.
  if (e.method == Method::kUnknown)
    throw Error(kErrUnsupported, "unsupported method " + printable(std::string_view(e.method_id, 5)));
  return std::make_unique<EntryDecoder>(f, e);
}

}  // namespace lha
