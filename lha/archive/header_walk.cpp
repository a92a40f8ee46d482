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
// Each offset is formed only after the size it adds was checked against the
// file. The walk's work is linear in the file by construction:
//  - one budget, kWorkPerByte bytes per byte of the file (and kWorkBase):
//    every byte the walk reads goes through MeteredFile and counts each time
//    (headers parsed, bytes searched, data decoded for a check, what finding
//    the start reads), and so does every byte it searches for a header and
//    every byte a check decodes;
//  - a stretch the search went through without a candidate is remembered
//    (clean_) and never searched again, a run of zeros is measured once, the
//    padding at the end once; the header the search found, and the one after
//    it, are not parsed again when the walk reads them;
//  - the one step back, into the data of an entry whose data ended early,
//    goes to a header past the last one read, and what it reads again counts
//    as any read;
//  - once the budget is spent the walk neither searches nor looks back: it
//    goes forward, header by header, to the end (kWorkMaxPerByte in all).
// Hostile bytes full of header look-alikes end the search early (said in
// the report); sound archives and ordinary damage use a few bytes per byte.
// A damaged place costs about what a sound header does: the header reader
// refuses it without an exception, the search reads a little at a time and
// the bytes it read serve the next places too, and past kDamageKept places
// they are only counted.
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
constexpr size_t kFirstScan = 1024;       // a search reads this much first, then twice as
constexpr size_t kScanChunk = 64 * 1024;  // much each time, up to this
constexpr size_t kLook = 22;              // bytes looks_like_header needs
constexpr size_t kCleanKept = 64;         // clean stretches remembered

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

// Reads n bytes at `at` from the file itself.
size_t MeteredFile::fetch(uint64_t at, uint8_t* buf, size_t n) {
  f_.seek(at);
  size_t done = 0;
  while (done < n) {
    const size_t k = f_.read(buf + done, n - done);
    if (k == 0) break;
    done += k;
  }
  fetched_ += done;
  return done;
}

// The block that holds `at`, fetched in place of the one used longest ago.
const MeteredFile::Block& MeteredFile::block_at(uint64_t at) {
  const uint64_t start = at - at % kBlock;
  if (last_ && last_->at == start) return *last_;  // already the newest
  Block* oldest = &blocks_[0];
  for (Block& b : blocks_) {
    if (b.at == start) {
      b.used = ++clock_;
      return *(last_ = &b);
    }
    if (b.used < oldest->used) oldest = &b;
  }
  oldest->at = start;
  oldest->used = ++clock_;
  oldest->size = fetch(start, oldest->bytes, kBlock);
  return *(last_ = oldest);
}

size_t MeteredFile::read(uint8_t* buf, size_t n) {
  size_t done = 0;
  if (n >= kBlock) {
    done = fetch(pos_, buf, n);
  } else {
    while (done < n) {
      const Block& b = block_at(pos_ + done);
      const size_t off = static_cast<size_t>(pos_ + done - b.at);
      if (off >= b.size) break;  // the end of the file
      const size_t k = std::min(n - done, b.size - off);
      std::memcpy(buf + done, b.bytes + off, k);
      done += k;
    }
  }
  pos_ += done;
  read_ += done;
  return done;
}

void MeteredFile::write(const uint8_t*, size_t) {
  throw Error(kErrInternal, "the archive walk writes nothing");
}
void MeteredFile::truncate(uint64_t) {
  throw Error(kErrInternal, "the archive walk writes nothing");
}

HeaderWalk::HeaderWalk(File& f, uint64_t file_size)
    : file_(f, file_size), size_(file_size), budget_(kWorkPerByte * file_size + kWorkBase) {}

// The walk's own reading of the header at offset: what the search parsed
// there already, else a parse.
HeaderWalk::Kind HeaderWalk::probe(uint64_t offset, Entry*& e, const char** why) {
  for (Parsed* p : {&found_, &after_}) {
    if (p->offset != offset) continue;
    p->offset = UINT64_MAX;
    e = p->e;
    *why = p->why;
    return p->kind;
  }
  e = &walk_entry_;
  return read_header_raw(file_, offset, buf_, walk_entry_, why);
}

bool HeaderWalk::only_padding(uint64_t offset) {
  if (offset > size_ || size_ - offset > kPaddingMax) return false;
  if (!padding_from_) {
    uint8_t rest[kPaddingMax];
    const uint64_t from = size_ - std::min<uint64_t>(size_, kPaddingMax);
    size_t got = read_at(file_, from, rest, static_cast<size_t>(size_ - from));
    size_t i = got;
    while (i > 0 && (rest[i - 1] == 0 || rest[i - 1] == 0x1A)) --i;
    padding_from_ = got == size_ - from ? from + i : size_;
  }
  return offset >= *padding_from_;
}

// A header at offset that passes every check but the one of its successor.
// p holds the bytes from offset on, n of them: a level-0/1 checksum that
// fails there rejects the candidate before it is parsed at all.
bool HeaderWalk::candidate_at(uint64_t offset, Entry& e, const uint8_t* p, size_t n) {
  if (p[20] <= 1 && size_t(p[0]) + 2 <= n) {
    uint8_t sum = 0;
    for (size_t i = 2; i < size_t(p[0]) + 2; ++i) sum = static_cast<uint8_t>(sum + p[i]);
    if (sum != p[1]) return false;
  }
  if (spent()) {
    gave_up_ = true;
    return false;
  }
  Kind k = read_header_raw(file_, offset, probe_buf_, e, nullptr);
  return k == Kind::kEntry && fits(e, size_) && sane_name(e);
}

// Whether what follows e's data is the end, an end mark, padding or a header.
// A header there is kept for the walk, which reads it next if e is taken.
bool HeaderWalk::confirmed(const Entry& e) {
  const uint64_t next = e.data_offset + e.packed_size;
  if (next == size_ || only_padding(next)) return true;
  uint8_t b = 1;
  if (read_at(file_, next, &b, 1) == 1 && b == 0) return true;
  after_.kind = read_header_raw(file_, next, probe_buf_, *after_.e, &after_.why);
  after_.offset = next;
  return after_.kind == Kind::kEntry;
}

// Stretches searched without a candidate, in order, merged where they
// touch. Only a few are kept (when there are too many the lower half goes:
// those lie behind the walk): forgetting one costs a search again, never a
// wrong answer.
void HeaderWalk::mark_clean(uint64_t begin, uint64_t end) {
  if (begin >= end) return;
  auto it = std::upper_bound(clean_.begin(), clean_.end(), begin,
                             [](uint64_t v, const Stretch& s) { return v < s.first; });
  if (it != clean_.begin() && std::prev(it)->second >= begin) --it;
  auto last = it;
  while (last != clean_.end() && last->first <= end) ++last;
  if (it != last) {
    begin = std::min(begin, it->first);
    end = std::max(end, std::prev(last)->second);
    it = clean_.erase(it, last);
  }
  clean_.insert(it, {begin, end});
  if (clean_.size() > kCleanKept) clean_.erase(clean_.begin(), clean_.begin() + kCleanKept / 2);
}

// The first offset at or after `offset` outside every clean stretch.
uint64_t HeaderWalk::skip_clean(uint64_t offset) const {
  auto it = std::upper_bound(clean_.begin(), clean_.end(), offset,
                             [](uint64_t v, const Stretch& s) { return v < s.first; });
  if (it == clean_.begin()) return offset;
  return std::max(offset, std::prev(it)->second);
}

// Where the next clean stretch after `offset` begins.
uint64_t HeaderWalk::next_clean(uint64_t offset) const {
  auto it = std::upper_bound(clean_.begin(), clean_.end(), offset,
                             [](uint64_t v, const Stretch& s) { return v < s.first; });
  return it == clean_.end() ? UINT64_MAX : it->first;
}

// At least need bytes of the file from base on (fewer at its end), from the
// bytes the search read last when they hold them, else read anew: at least
// want bytes, so that the searches after the damaged places of a chain, a
// few bytes apart, share one read. Sets got to the bytes there are.
const uint8_t* HeaderWalk::window(uint64_t base, size_t need, size_t want, size_t& got) {
  need = static_cast<size_t>(std::min<uint64_t>(need, size_ - base));
  if (base >= scan_at_ && base - scan_at_ <= scan_.size() &&
      scan_.size() - (base - scan_at_) >= need) {
    got = scan_.size() - static_cast<size_t>(base - scan_at_);
    return scan_.data() + (base - scan_at_);
  }
  scan_.resize(static_cast<size_t>(std::min<uint64_t>(std::max(need, want), size_ - base)));
  scan_.resize(read_at(file_, base, scan_.data(), scan_.size()));
  scan_at_ = base;
  got = scan_.size();
  return scan_.data();
}

// The first candidate starting in [from, limit), parsed into e. Reads a
// little first (the next header is most often near) and more each time.
std::optional<uint64_t> HeaderWalk::next_candidate(uint64_t from, uint64_t limit, Entry& e) {
  limit = std::min(limit, size_);
  size_t chunk = kFirstScan;
  for (uint64_t base = skip_clean(from); base < limit; base = skip_clean(base)) {
    if (size_ - base < kLook) {  // no header fits in what is left
      mark_clean(base, limit);
      break;
    }
    if (spent()) {
      gave_up_ = true;
      break;
    }
    // Starts in [base, stop), each with the kLook bytes it needs.
    const uint64_t stop = std::min(limit, next_clean(base));
    size_t got = 0;
    const uint8_t* s =
        window(base, static_cast<size_t>(std::min<uint64_t>(stop - base, kFirstScan / 4)) + kLook - 1,
               chunk, got);
    if (got < kLook) {
      mark_clean(base, limit);
      break;
    }
    const size_t end = static_cast<size_t>(std::min<uint64_t>(stop - base, got - kLook + 1));
    for (size_t i = 0; i < end; ++i) {
      // The first dash of a method id sits at i + 2.
      const void* dash = std::memchr(s + i + 2, '-', end - i);
      if (!dash) break;
      i = static_cast<size_t>(static_cast<const uint8_t*>(dash) - s) - 2;
      if (!looks_like_header(s + i) || !known_method(s + i)) continue;
      if (candidate_at(base + i, e, s + i, got - i)) {
        searched_ += i + 1;
        mark_clean(base, base + i);
        return base + i;
      }
      if (gave_up_) {
        searched_ += i + 1;
        mark_clean(base, base + i);
        return std::nullopt;
      }
    }
    // Searched, whether the bytes were read for it or were there already.
    searched_ += end;
    mark_clean(base, base + end);
    base += end;
    chunk = std::min(2 * chunk, kScanChunk);
  }
  return std::nullopt;
}

std::optional<uint64_t> HeaderWalk::find_header(uint64_t from, uint64_t before) {
  // A candidate without a good successor is kept in reserve while the search
  // goes on inside its data; the innermost one is taken if nothing better
  // turns up there. Candidates are parsed into found_, for the walk.
  std::optional<uint64_t> reserve;
  uint64_t limit = std::min(size_, before);
  found_.offset = UINT64_MAX;
  for (uint64_t p = from; p < limit;) {
    std::optional<uint64_t> c = next_candidate(p, limit, *candidate_);
    if (!c) break;
    if (confirmed(*candidate_)) {
      found_ = {*c, Kind::kEntry, candidate_, ""};
      return c;
    }
    reserve = c;
    limit = std::min(limit, candidate_->data_offset + candidate_->packed_size);
    std::swap(reserve_, candidate_);
    p = *c + 1;
  }
  if (reserve) found_ = {*reserve, Kind::kEntry, reserve_, ""};
  return reserve;
}

// Where the run of zeros from offset ends (the first other byte, or the end
// of the file). The last run measured is kept: the walk meets the end marks
// of a chain one after another inside the same run.
uint64_t HeaderWalk::zero_run_end(uint64_t offset) {
  if (offset >= zeros_from_ && offset <= zeros_to_) return zeros_to_;
  uint8_t chunk[4096];
  uint64_t at = offset;
  while (at < size_) {
    if (at == zeros_from_) {
      at = zeros_to_;
      break;
    }
    uint64_t want = std::min<uint64_t>(sizeof chunk, size_ - at);
    if (at < zeros_from_) want = std::min(want, zeros_from_ - at);
    const size_t got = read_at(file_, at, chunk, static_cast<size_t>(want));
    if (got == 0) break;
    size_t i = 0;
    while (i < got && chunk[i] == 0) ++i;
    at += i;
    if (i < got) break;
  }
  zeros_from_ = offset;
  zeros_to_ = at;
  return at;
}

bool HeaderWalk::zeroed_header_at(uint64_t offset) {
  constexpr uint64_t kZeros = 8;  // the mark, then at least 7 more
  const uint64_t end = zero_run_end(offset);
  return end < size_ && end - offset >= kZeros && !only_padding(end);
}

std::optional<uint64_t> HeaderWalk::plain_end(uint64_t start, size_t max_entries) {
  uint64_t offset = start;
  Entry e;
  for (size_t n = 0; n <= max_entries && offset < size_; ++n) {
    Kind k = read_header_raw(file_, offset, buf_, e, nullptr);
    if (k == Kind::kEnd) return offset;
    if (k == Kind::kBad || !fits(e, size_)) return std::nullopt;
    offset = e.data_offset + e.packed_size;
  }
  return std::nullopt;
}

// The reason is `what`, then the header's own in brackets and `tail` where
// given; put together only for the places that are kept.
void HeaderWalk::add_damage(Archive& a, uint64_t offset, uint64_t length, std::string_view what,
                            const char* header_why, std::string_view tail) {
  a.damage = kErrDamaged;
  ++a.damage_places;
  if (a.damaged.size() >= kDamageKept) return;
  std::string why(what);
  if (header_why) (why += " (") += header_why, why += ')';
  why += tail;
  if (gave_up_) why += " (the search for the next header stopped: too many look-alikes)";
  if (a.damaged.empty()) a.damage_text = why;
  a.damaged.push_back({offset, length, std::move(why)});
}

// Decodes what the entry's header says and checks its CRC. An entry that
// cannot be checked cheaply (no CRC, an unknown method, far more output than
// input, more than the budget has left for checks) passes.
bool HeaderWalk::data_checks(const Previous& p) {
  if (!p.crc || p.original == 0 || p.original > 64 * p.packed + (1u << 20)) return true;
  // No stream of `original` bytes needs more packed bytes than this (a writer
  // stores what does not shrink), so a check never reads further.
  const uint64_t packed = std::min<uint64_t>(p.packed, 2 * p.original + 4096);
  // Checks spend at most half the budget, so that the search keeps the rest.
  if (decoded_ + p.original > budget_ / 2 || work_done() + p.original + packed > budget_)
    return true;
  Entry e;
  e.method = p.method;
  e.data_offset = p.data;
  e.packed_size = packed;
  e.original_size = p.original;
  try {
    std::unique_ptr<Decoder> dec = open_entry(file_, e);
    check_buf_.resize(static_cast<size_t>(std::min<uint64_t>(p.original, 1 << 16)));
    uint64_t done = 0;
    uint16_t crc = 0;
    while (done < p.original) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(check_buf_.size(), p.original - done));
      size_t n = dec->read(check_buf_.data(), want);
      if (n == 0) return false;
      decoded_ += n;
      crc = crc16(crc, check_buf_.data(), n);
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
  if (spent()) {
    gave_up_ = true;
    return std::nullopt;
  }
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
  Entry* ep = nullptr;
  const char* why = "";
  prev_.reset();
  while (offset < size_) {
    Kind k = probe(offset, ep, &why);
    Entry& e = *ep;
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
      // The search below parses into the entries the walk was given.
      if (ep != &walk_entry_) std::swap(walk_entry_, e);
      if (std::optional<uint64_t> c = find_header(data)) {
        add_damage(a, offset, *c - offset, "an entry whose sizes run past the end of the file");
        offset = *c;
        continue;
      }
      if (is_ascii(walk_entry_.raw_path)) walk_entry_.path = walk_entry_.raw_path;
      take(walk_entry_);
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
      if (gave_up_) {  // what follows was not searched through: no telling it holds nothing
        add_damage(a, offset, size_ - offset, "an end mark with bytes after it");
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
      add_damage(a, offset, *c - offset, "a damaged header", why);
      offset = *c;
      continue;
    }
    add_damage(a, offset, size_ - offset, "a damaged header", why, ", and no entry after it");
    return;
  }
}

}  // namespace lha::archive_detail
