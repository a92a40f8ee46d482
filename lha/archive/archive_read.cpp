// Reading an archive: where it starts, its headers in order, the charset of
// its names, and a decoder over one entry's data.
//
// Self-extracting archives put a program before the first header (MS-DOS and
// Windows .exe/.com, Amiga, X68000, Atari stubs), so when offset 0 holds no
// header we scan the first kScanLimit bytes for one. A candidate must parse
// (checksum, header CRC) and be followed by the end mark, the end of the file
// or another good header, so a "-lh5-" string inside the stub is not taken
// for the archive.
#include <algorithm>
#include <cstring>

#include "lha/archive/archive.h"
#include "lha/common/result.h"
#include "lha/format/text.h"

namespace lha {
namespace {

constexpr uint64_t kScanLimit = 4 * 1024 * 1024;

std::optional<Entry> try_parse(File& f, uint64_t offset) {
  try {
    return parse_header(f, offset);
  } catch (const Error& e) {
    if (e.code() != kErrBadHeader) throw;
    return std::nullopt;
  }
}

// Whether e's data lies within the file. Sizes are the archive's to claim (a
// 64-bit one can wrap an offset around), so no sum is formed before this.
bool fits(const Entry& e, uint64_t file_size) {
  return e.data_offset <= file_size && e.packed_size <= file_size - e.data_offset;
}

// PMarc's CP/M self-extractor starts with a "-pms-" header, checksum and
// all, over its own code: never an entry.
bool looks_like_header(const uint8_t* p) {
  auto lower = [](uint8_t c) { return c >= 'a' && c <= 'z'; };
  return p[2] == '-' && p[6] == '-' && lower(p[3]) && p[20] <= 3 &&
         std::memcmp(p + 2, "-pms-", 5) != 0;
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

// The first archive start at or after `from`, within the scan limit.
std::optional<uint64_t> find_start(File& f, uint64_t file_size, uint64_t from) {
  std::vector<uint8_t> buf;
  uint64_t limit = std::min(file_size, kScanLimit);
  const size_t kChunk = 64 * 1024, kOverlap = 32;
  for (uint64_t base = from; base < limit; base += kChunk) {
    buf.assign(kChunk + kOverlap, 0);
    f.seek(base);
    size_t got = 0;
    while (got < buf.size()) {
      size_t k = f.read(buf.data() + got, buf.size() - got);
      if (k == 0) break;
      got += k;
    }
    if (got < 22) break;
    size_t end = std::min<size_t>(got - 21, kChunk);
    for (size_t i = 0; i < end; ++i) {
      if (buf[i + 2] != '-' || !looks_like_header(&buf[i])) continue;
      if (is_archive_start(f, base + i, file_size)) return base + i;
    }
  }
  return std::nullopt;
}

// Zeros or Ctrl-Z after the last entry are padding from old transfer and
// copy programs, not damage.
bool only_padding(File& f, uint64_t offset, uint64_t file_size) {
  if (file_size - offset > 4096) return false;
  std::vector<uint8_t> rest(static_cast<size_t>(file_size - offset));
  f.seek(offset);
  size_t got = 0;
  while (got < rest.size()) {
    size_t k = f.read(rest.data() + got, rest.size() - got);
    if (k == 0) break;
    got += k;
  }
  return std::all_of(rest.begin(), rest.begin() + got,
                     [](uint8_t c) { return c == 0 || c == 0x1A; });
}

uint8_t common_os_id(const std::vector<Entry>& entries) {
  size_t count[256] = {};
  for (const Entry& e : entries) ++count[e.os_id];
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

// Reads headers from a.start on into a; returns where the end mark was, or
// nullopt when the walk ended otherwise (end of file, damage).
std::optional<uint64_t> walk(File& f, uint64_t file_size, Archive& a) {
  uint64_t offset = a.end = a.start;
  std::vector<uint8_t> buf;
  while (offset < file_size) {
    if (a.entries.size() == a.entries.capacity())
      a.entries.reserve(expected_entries(a.entries.size(), offset - a.start, file_size - offset));
    Entry& e = a.entries.emplace_back();
    bool more;
    try {
      more = parse_header_raw(f, offset, buf, e);
    } catch (const Error& err) {
      a.entries.pop_back();
      if (err.code() != kErrBadHeader) throw;
      if (!only_padding(f, offset, file_size)) {
        a.damage = kErrBadHeader;
        a.damage_text = err.what();
      }
      return std::nullopt;
    }
    if (!more) {
      a.entries.pop_back();
      return offset;
    }
    // ASCII reads the same in every charset: converted now, while in cache.
    if (is_ascii(e.raw_path)) e.path = e.raw_path;
    if (!fits(e, file_size)) {
      // Keep the entry: its first bytes can still be decoded and checked.
      a.damage = kErrData;
      a.damage_text = "the archive ends inside the data of " + a.entries.back().raw_path;
      a.end = file_size;
      return std::nullopt;
    }
    a.end = offset = e.data_offset + e.packed_size;  // past offset: the header has bytes
  }
  return std::nullopt;
}

}  // namespace

Archive read_archive(File& f) {
  const uint64_t file_size = f.size();
  if (file_size == 0) throw Error(kErrNotArchive, "empty file");
  Archive a;

  uint8_t first[22] = {};
  f.seek(0);
  size_t got = f.read(first, sizeof first);
  if (file_size == 1 && first[0] == 0) return a;  // an empty archive: just the end mark
  bool at_zero = false;
  if (got == sizeof first && looks_like_header(first)) {
    try {
      at_zero = parse_header(f, 0).has_value();
    } catch (const Error& e) {
      if (e.code() != kErrBadHeader) throw;
      a.damage = kErrBadHeader;
      a.damage_text = e.what();
    }
  }
  if (at_zero) {
    walk(f, file_size, a);
  } else {
    auto start = find_start(f, file_size, 0);
    if (!start) {
      if (a.damage != kOk) throw Error(kErrBadHeader, a.damage_text);
      throw Error(kErrNotArchive, "no LHA header found");
    }
    // A stub may carry a small archive of its own (the Amiga one holds its
    // usage text): when an end mark comes well before the end of the file and
    // another archive follows, that one is the payload.
    for (;;) {
      Archive candidate;
      candidate.start = *start;
      auto mark = walk(f, file_size, candidate);
      std::optional<uint64_t> later;
      if (mark && *mark + 1 < file_size) later = find_start(f, file_size, *mark + 1);
      if (!later) {
        candidate.damage = candidate.damage != kOk ? candidate.damage : a.damage;
        if (candidate.damage_text.empty()) candidate.damage_text = a.damage_text;
        a = std::move(candidate);
        break;
      }
      start = later;
    }
  }

  // Only names with a byte above 0x7F tell charsets apart; walk() gave the
  // others their path already.
  std::vector<std::string> names;
  for (const Entry& e : a.entries)
    if (e.path.empty() && !e.raw_path.empty()) names.push_back(e.raw_path);
  a.charset = guess_charset(names, common_os_id(a.entries));
  for (Entry& e : a.entries) {
    if (e.path.empty()) e.path = to_utf8(e.raw_path, a.charset);
    if (!e.raw_symlink_target.empty()) e.symlink_target = to_utf8(e.raw_symlink_target, a.charset);
    if (!e.raw_comment.empty()) e.comment = to_utf8(e.raw_comment, a.charset);
  }
  return a;
}

std::unique_ptr<Decoder> open_entry(File& f, const Entry& e) {
  return std::make_unique<EntryDecoder>(f, e);
}

}  // namespace lha
