// The header walk, in order from the first header:
//  - a header that parses and whose data lies within the file is an entry;
//  - a 0 byte is the end mark, unless a header that passes the checks below
//    follows somewhere after it: then the mark is damage (a header zeroed
//    from its first byte, say) and the walk reads on from that header;
//  - a header that does not parse (checksum or CRC mismatch, no method id, a
//    name or extended header that overruns), or bytes that hold no header,
//    are damage: the walk searches forward for the next header that passes
//    the checks and reports the bytes in between as skipped;
//  - a header whose data runs past the end of the file is damaged when a
//    header that passes the checks starts inside that data (skipped), and
//    otherwise the last entry of a file cut short (kept: what is there of it
//    can still be decoded and checked);
//  - zeros or Ctrl-Z in the last few KiB are padding, not damage.
//
// A header met after damage must pass more than one found where the previous
// entry ends: the method id of a known method (never -pms-), header level
// 0..3, the level's checksum or header CRC, every length inside the header,
// its data inside the file, and a name that is not empty and holds no control
// character. It should also be followed by the end of the file, an end mark,
// padding or another header that parses. One that is not (its successor may
// be damaged as well) is believed only when no header that is starts inside
// its data, so a header-shaped fake cannot swallow the real entries behind it.
//
// Every step goes forward, and each offset is formed only after the size it
// adds was checked against the file. The search parses at most about 16
// bytes of headers per byte of the file, and the entries decoded to tell
// whether their data ended early yield at most 16 bytes per byte, so hostile
// bytes full of header look-alikes cannot make it slow.
#include "lha/archive/header_walk.h"

#include <algorithm>
#include <cstring>

#include "lha/common/result.h"
#include "lha/format/crc16.h"
#include "lha/format/header_io.h"
#include "lha/format/method.h"
#include "lha/format/text.h"

namespace lha::archive_detail {
namespace {

constexpr uint64_t kPaddingMax = 4096;
constexpr size_t kScanChunk = 64 * 1024;
constexpr size_t kLook = 22;  // bytes looks_like_header needs

// The reason in a header error, without its "damaged header at offset N: ".
std::string reason_of(const Error& err) {
  std::string w = err.what();
  if (w.rfind("damaged header at offset ", 0) == 0)
    if (size_t colon = w.find(": "); colon != std::string::npos) return w.substr(colon + 2);
  return w;
}

bool sane_name(const Entry& e) {
  if (e.raw_path.empty()) return false;
  for (unsigned char c : e.raw_path)
    if (c < 0x20) return false;
  return true;
}

bool known_method(const uint8_t* p) {
  std::string_view id(reinterpret_cast<const char*>(p + 2), 5);
  return parse_method(id) != Method::kUnknown;
}

}  // namespace

bool looks_like_header(const uint8_t* p) {
  auto lower = [](uint8_t c) { return c >= 'a' && c <= 'z'; };
  return p[2] == '-' && p[6] == '-' && lower(p[3]) && p[20] <= 3 &&
         std::memcmp(p + 2, "-pms-", 5) != 0;
}

HeaderWalk::HeaderWalk(File& f, uint64_t file_size)
    : f_(f),
      size_(file_size),
      budget_(16 * file_size + (1u << 20)),
      decode_budget_(16 * file_size) {}

HeaderWalk::Kind HeaderWalk::probe(uint64_t offset, Entry& e, std::vector<uint8_t>& buf,
                                   std::string* why) {
  e = Entry();
  try {
    if (!parse_header_raw(f_, offset, buf, e)) return Kind::kEnd;
  } catch (const Error& err) {
    if (err.code() != kErrBadHeader) throw;
    if (why) *why = reason_of(err);
    return Kind::kBad;
  }
  return Kind::kEntry;
}

bool HeaderWalk::only_padding(uint64_t offset) {
  if (offset > size_ || size_ - offset > kPaddingMax) return false;
  uint8_t rest[kPaddingMax];
  size_t got = read_at(f_, offset, rest, static_cast<size_t>(size_ - offset));
  return std::all_of(rest, rest + got, [](uint8_t c) { return c == 0 || c == 0x1A; });
}

// A header at offset that passes every check but the one of its successor;
// the parse counts against the search's budget. p holds the bytes from
// offset on, n of them: a level-0/1 checksum that fails there, or a level-2
// header CRC in its usual first place, rejects the candidate before it is
// parsed at all.
bool HeaderWalk::candidate_at(uint64_t offset, Entry& e, const uint8_t* p, size_t n) {
  if (p[20] <= 1 && size_t(p[0]) + 2 <= n) {
    uint8_t sum = 0;
    for (size_t i = 2; i < size_t(p[0]) + 2; ++i) sum = static_cast<uint8_t>(sum + p[i]);
    if (sum != p[1]) return false;
  }
  if (budget_ == 0) {
    gave_up_ = true;
    return false;
  }
  Kind k = probe(offset, e, probe_buf_, nullptr);
  budget_ -= std::min<uint64_t>(budget_, probe_buf_.size() + kLook);
  return k == Kind::kEntry && fits(e, size_) && sane_name(e);
}

// Whether what follows e's data is the end, an end mark, padding or a header.
bool HeaderWalk::confirmed(const Entry& e) {
  const uint64_t next = e.data_offset + e.packed_size;
  if (next == size_ || only_padding(next)) return true;
  uint8_t b = 1;
  if (read_at(f_, next, &b, 1) == 1 && b == 0) return true;
  Entry successor;
  Kind k = probe(next, successor, probe_buf_, nullptr);
  budget_ -= std::min<uint64_t>(budget_, probe_buf_.size() + kLook);
  return k == Kind::kEntry;
}

// The first candidate starting in [from, limit), parsed into e.
std::optional<uint64_t> HeaderWalk::next_candidate(uint64_t from, uint64_t limit, Entry& e) {
  limit = std::min(limit, size_);
  for (uint64_t base = from; base < limit && !gave_up_; base += kScanChunk) {
    scan_.resize(static_cast<size_t>(std::min<uint64_t>(kScanChunk + kLook, size_ - base)));
    size_t got = read_at(f_, base, scan_.data(), scan_.size());
    if (got < kLook) break;
    // Starts i with i + kLook <= got, inside this chunk and before limit.
    size_t end =
        static_cast<size_t>(std::min<uint64_t>({got - kLook + 1, kScanChunk, limit - base}));
    const uint8_t* s = scan_.data();
    for (size_t i = 0; i < end; ++i) {
      // The first dash of a method id sits at i + 2.
      const void* dash = std::memchr(s + i + 2, '-', end - i);
      if (!dash) break;
      i = static_cast<size_t>(static_cast<const uint8_t*>(dash) - s) - 2;
      if (!looks_like_header(s + i) || !known_method(s + i)) continue;
      if (candidate_at(base + i, e, s + i, got - i)) return base + i;
      if (gave_up_) break;
    }
  }
  return std::nullopt;
}

std::optional<uint64_t> HeaderWalk::find_header(uint64_t from, uint64_t before) {
  // A candidate without a good successor is kept in reserve while the search
  // goes on inside its data; the innermost one is taken if nothing better
  // turns up there.
  std::optional<uint64_t> reserve;
  uint64_t limit = std::min(size_, before);
  Entry e;
  for (uint64_t p = from; p < limit;) {
    std::optional<uint64_t> c = next_candidate(p, limit, e);
    if (!c) break;
    if (confirmed(e)) return c;
    reserve = c;
    limit = std::min(limit, e.data_offset + e.packed_size);
    p = *c + 1;
  }
  return reserve;
}

bool HeaderWalk::zeroed_header_at(uint64_t offset) {
  constexpr size_t kZeros = 8;  // the mark, then at least 7 more
  uint8_t chunk[4096];
  uint64_t zeros = 0;
  for (uint64_t at = offset; at < size_;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, size_ - at));
    size_t got = read_at(f_, at, chunk, want);
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      if (chunk[i] == 0) {
        ++zeros;
        continue;
      }
      return zeros >= kZeros && !only_padding(at + i);
    }
    at += got;
  }
  return false;
}

std::optional<uint64_t> HeaderWalk::plain_end(uint64_t start, size_t max_entries) {
  uint64_t offset = start;
  Entry e;
  for (size_t n = 0; n <= max_entries && offset < size_; ++n) {
    Kind k = probe(offset, e, buf_, nullptr);
    if (k == Kind::kEnd) return offset;
    if (k == Kind::kBad || !fits(e, size_)) return std::nullopt;
    offset = e.data_offset + e.packed_size;
  }
  return std::nullopt;
}

void HeaderWalk::add_damage(Archive& a, uint64_t offset, uint64_t length, std::string why) {
  if (gave_up_) why += " (the search for the next header stopped: too many look-alikes)";
  if (a.damaged.empty()) a.damage_text = why;
  a.damaged.push_back({offset, length, std::move(why)});
  a.damage = kErrDamaged;
}

// Decodes what the entry's header says and checks its CRC. An entry that
// cannot be checked cheaply (no CRC, an unknown method, far more output than
// input, more than the walk may still decode) passes.
bool HeaderWalk::data_checks(const Previous& p) {
  if (!p.crc || p.original == 0 || p.original > 64 * p.packed + (1u << 20) ||
      p.original > decode_budget_)
    return true;
  decode_budget_ -= p.original;
  Entry e;
  e.method = p.method;
  e.data_offset = p.data;
  e.packed_size = p.packed;
  e.original_size = p.original;
  try {
    std::unique_ptr<Decoder> dec = open_entry(f_, e);
    std::vector<uint8_t> out(static_cast<size_t>(std::min<uint64_t>(p.original, 1 << 16)));
    uint64_t done = 0;
    uint16_t crc = 0;
    while (done < p.original) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(out.size(), p.original - done));
      size_t n = dec->read(out.data(), want);
      if (n == 0) return false;
      crc = crc16(crc, out.data(), n);
      done += n;
    }
    return crc == *p.crc;
  } catch (const Error& err) {
    if (err.code() == kErrInternal) throw;
    return err.code() == kErrUnsupported;
  }
}

// The bytes after an entry are damage: the entry may have lost bytes itself
// (a transfer dropped some), so that the next header starts inside what its
// size claims. A header found inside its data is taken when the entry's CRC
// fails (else the entry is whole, and stores an archive of its own, say).
std::optional<uint64_t> HeaderWalk::inside_short_entry(uint64_t offset) {
  if (!prev_ || prev_->next != offset) return std::nullopt;
  std::optional<uint64_t> c = find_header(prev_->data, offset);
  if (!c || data_checks(*prev_)) return std::nullopt;
  return c;
}

bool HeaderWalk::read_on_inside_short_entry(Archive& a, uint64_t& offset) {
  std::optional<uint64_t> c = inside_short_entry(offset);
  if (!c) return false;
  add_damage(a, prev_->header, *c - prev_->header,
             "an entry whose data ends early (its CRC fails, the next header starts inside it)");
  prev_.reset();
  offset = *c;
  return true;
}

void HeaderWalk::run(Archive& a, const std::function<void(Entry&)>& take) {
  uint64_t offset = a.end = a.start;
  Entry e;
  std::string why;
  prev_.reset();
  while (offset < size_) {
    Kind k = probe(offset, e, buf_, &why);
    if (k == Kind::kEntry && fits(e, size_)) {
      // ASCII reads the same in every charset: converted now, while in cache.
      if (is_ascii(e.raw_path)) e.path = e.raw_path;
      const uint64_t next = e.data_offset + e.packed_size;  // past offset: a header has bytes
      prev_ = Previous{e.method,      e.crc,           offset, e.data_offset,
                       e.packed_size, e.original_size, next};
      take(e);
      a.end = offset = next;
      continue;
    }
    if (k == Kind::kEntry) {
      const uint64_t data = e.data_offset, claimed = e.packed_size;
      if (std::optional<uint64_t> c = find_header(data)) {
        add_damage(a, offset, *c - offset, "an entry whose sizes run past the end of the file");
        offset = *c;
        continue;
      }
      if (is_ascii(e.raw_path)) e.path = e.raw_path;
      take(e);
      add_damage(a, offset, size_ - offset,
                 "the file ends inside this entry's data (" + std::to_string(size_ - data) +
                     " of " + std::to_string(claimed) + " bytes are there)");
      a.end = size_;
      return;
    }
    if (k == Kind::kEnd) {
      std::optional<uint64_t> c = find_header(offset + 1);
      // Outside a program, zeros after the mark and then data are what a
      // header zeroed from its first byte leaves, and no end.
      const bool zeroed = !c && a.start == 0 && zeroed_header_at(offset);
      if ((c || zeroed) && read_on_inside_short_entry(a, offset)) continue;
      if (c) {
        add_damage(a, offset, *c - offset, "an end mark with more entries after it");
        offset = *c;
        continue;
      }
      if (zeroed) {
        add_damage(a, offset, size_ - offset,
                   "an end mark followed by zeros and more data: a header zeroed from its start");
        return;
      }
      a.trailing = size_ - offset - 1;
      return;
    }
    if (only_padding(offset)) {
      a.trailing = size_ - offset;
      return;
    }
    if (read_on_inside_short_entry(a, offset)) continue;
    if (std::optional<uint64_t> c = find_header(offset + 1)) {
      add_damage(a, offset, *c - offset, "a damaged header (" + why + ")");
      offset = *c;
      continue;
    }
    add_damage(a, offset, size_ - offset, "a damaged header (" + why + "), and no entry after it");
    return;
  }
}

}  // namespace lha::archive_detail
