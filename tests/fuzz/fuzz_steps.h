// What the archive fuzz targets do with one input, shared with the gtest
// that replays tests/fuzz/regressions, so a fixed finding stays fixed under
// the normal build too.
//
// reader_steps works in memory: the input is read as an archive, what the
// walk promises is checked (headers in order, data inside the file, damage
// reported where it was skipped, its work within a fixed multiple of the
// input's size), the walk that keeps no entries must see
// the same, the listing must keep its shape, the names are put through the
// extraction path rules (both platforms': `x`'s safety without writing
// files), and the entries are decoded and their CRCs checked, up to a byte
// budget the caller gives (the fuzz target a small one: the decoders have
// targets of their own). run_steps adds the commands `l`, `v` and `t` over
// the same bytes written to a file, with the whole budget. Any lha::Error is
// an answer; what comes back in `faults` is a bug: the engine broke its own
// contract or two of its paths disagree. Crashes, leaks and other exceptions
// are left to propagate for the sanitizers and the caller.
//
// A few bytes of -lh5- can declare (and truly hold) gigabytes, so decoding
// is bounded by what the headers declare: an archive declaring more than the
// budget is decoded only in part, and `t` is skipped for it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lha/archive/archive.h"
#include "lha/archive/header_walk.h"
#include "lha/commands/command.h"
#include "lha/commands/listing.h"
#include "lha/common/progress.h"
#include "lha/common/result.h"
#include "lha/format/crc16.h"
#include "lha/format/safepath.h"
#include "lha/format/text.h"
#include "tests/fuzz/mem_file.h"

namespace lha_fuzz {

constexpr uint64_t kFullBudget = 8u << 20;

struct StepsReport {
  int read_code = lha::kOk;  // the Error read_archive threw, else the archive's damage
  size_t entries = 0;
  size_t decoded = 0;        // entries decoded whole with a good CRC
  size_t bad = 0;            // entries whose data failed (Error, short, CRC)
  bool full = false;         // every entry decoded whole, commands run
  int list_code = -1, verbose_code = -1, test_code = -1;  // -1: not run
  std::vector<std::string> faults;
};

// `t` leaves out links and empty folders; the direct walk does the same so
// the two can be compared.
inline bool testable(const lha::Entry& e) {
  return e.symlink_target.empty() && !(e.is_dir && e.original_size == 0);
}

// Decodes at most `limit` bytes of e. Returns true when the whole entry came
// out with a matching CRC; false for a data error of any kind.
inline bool decode_one(lha::File& f, const lha::Entry& e, uint64_t limit, StepsReport& r) {
  if (e.original_size == 0) return !e.crc || *e.crc == 0;
  static thread_local std::vector<uint8_t> buf(64 * 1024);
  uint64_t total = 0;
  uint16_t crc = 0;
  try {
    std::unique_ptr<lha::Decoder> dec = lha::open_entry(f, e);
    while (total < limit) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), limit - total));
      size_t n = dec->read(buf.data(), want);
      if (n > want) {
        r.faults.push_back("decoder returned more than asked: " + e.raw_path);
        return false;
      }
      crc = lha::crc16(crc, buf.data(), n);
      total += n;
      if (n < want) break;
    }
    if (total > e.original_size)
      r.faults.push_back("decoder produced more than the original size: " + e.raw_path);
  } catch (const lha::Error& err) {
    if (err.code() == lha::kErrInternal)
      r.faults.push_back(std::string("internal error decoding: ") + err.what());
    return false;
  }
  if (limit < e.original_size) return false;  // cut short on purpose
  return total == e.original_size && (!e.crc || crc == *e.crc);
}

// What safe_relative_path gave for `stored` must be relative, climb
// nowhere and (with Windows rules) name no device or forbidden character.
inline void check_safe_path(const std::string& stored, bool windows, StepsReport& r) {
  std::string why;
  std::optional<std::string> rel = lha::safe_relative_path(stored, windows, &why);
  if (!rel) return;
  auto fault = [&](const char* what) {
    r.faults.push_back(std::string(windows ? "windows" : "posix") + " path rules: " + what + ": " +
                       stored + " -> " + *rel);
  };
  if (rel->find('\\') != std::string::npos) return fault("a backslash survived");
  for (unsigned char c : *rel)
    if (c < 0x20 || c == 0x7F) return fault("a control character survived");
  for (size_t k = 0; k < rel->size(); ++k)
    if (lha::bidi_control_at(*rel, k)) return fault("a bidirectional control survived");
  size_t i = 0;
  while (i <= rel->size() && !rel->empty()) {
    size_t j = std::min(rel->find('/', i), rel->size());
    std::string part = rel->substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == "." || part == "..") return fault("empty, . or .. component");
    if (!windows) continue;
    if (part.find_first_of("<>:\"|?*") != std::string::npos) return fault("forbidden character");
    if (part.back() == '.' || part.back() == ' ') return fault("trailing dot or space");
    if (lha::is_windows_device_name(part)) return fault("device name");
  }
}

// Checks what the commands report as they go; never cancels.
class CheckedProgress final : public lha::Progress {
 public:
  explicit CheckedProgress(bool* ok) : ok_(ok) {}
  bool update(const std::string&, uint64_t done, uint64_t total) override {
    if (done > total) *ok_ = false;
    return true;
  }

 private:
  bool* ok_;
};

// The codes a command may answer with over an archive it only reads.
inline bool read_side_code(int code) {
  switch (code) {
    case lha::kOk: case lha::kWarnSkipped: case lha::kErrOpenArchive: case lha::kErrNotArchive:
    case lha::kErrBadHeader: case lha::kErrData: case lha::kErrUnsupported: case lha::kErrDamaged:
      return true;
    default:
      return false;
  }
}

inline int run_cli(const std::string& line, StepsReport& r) {
  bool progress_ok = true;
  lha::CommandContext ctx;
  ctx.io_charset = lha::Charset::kUtf8;
  ctx.make_progress = [&progress_ok] { return std::make_unique<CheckedProgress>(&progress_ok); };
  lha::CommandOutput out = lha::run_command(line, ctx);
  const std::string cmd = line.substr(0, line.find(' '));
  if (!read_side_code(out.code))
    r.faults.push_back(cmd + " answered " + std::to_string(out.code) + ": " + out.text.substr(0, 200));
  if (!progress_ok) r.faults.push_back(cmd + ": progress went past its total");
  return out.code;
}

// What read_archive promises about what it read: headers in order, each
// entry's data inside the file (but a last one the file cuts short, which a
// damage says), no entry inside another's data (but one whose data a damage
// says ended early, that damage running from its header to the next) or
// inside a skipped range.
inline void check_walk(const lha::Archive& a, uint64_t size, StepsReport& r) {
  auto fault = [&](const std::string& what) { r.faults.push_back("walk: " + what); };
  if ((a.damage == lha::kErrDamaged) == a.damaged.empty() ||
      (a.damage != lha::kOk && a.damage != lha::kErrDamaged))
    fault("damage code " + std::to_string(a.damage) + " with " +
          std::to_string(a.damaged.size()) + " places");
  if (a.count != a.entries.size()) fault("count " + std::to_string(a.count));
  uint64_t end_of_last = 0, last_header = 0;
  auto ended_early = [&](uint64_t next_header) {
    for (const lha::Damage& d : a.damaged)
      if (d.offset == last_header && d.length == next_header - last_header) return true;
    return false;
  };
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const lha::Entry& e = a.entries[i];
    const std::string at = " at " + std::to_string(e.header_offset);
    const bool overlaps = i > 0 && e.header_offset < end_of_last &&
                          !(e.header_offset > last_header && ended_early(e.header_offset));
    if (overlaps || e.data_offset != e.header_offset + e.header_size || e.header_size == 0)
      fault("header offsets out of order" + at);
    last_header = e.header_offset;
    bool inside = e.data_offset <= size && e.packed_size <= size - e.data_offset;
    bool cut_short = i + 1 == a.entries.size() && !a.damaged.empty() &&
                     a.damaged.back().offset == e.header_offset;
    if (!inside && !cut_short) fault("data past the end of the file" + at);
    end_of_last = inside ? e.data_offset + e.packed_size : size;
    for (const lha::Damage& d : a.damaged)
      if (e.header_offset > d.offset && e.header_offset - d.offset < d.length)
        fault("an entry inside a damaged range" + at);
  }
  uint64_t prev_end = 0;
  for (const lha::Damage& d : a.damaged) {
    if (d.offset < prev_end || d.offset > size || d.length > size - d.offset || d.length == 0)
      fault("damaged range " + std::to_string(d.offset) + "+" + std::to_string(d.length));
    prev_end = d.offset + std::min(d.length, size - std::min(d.offset, size));
  }
  if (a.end > size || a.trailing > size) fault("end or trailing past the file");
}

// What reading the headers cost: every byte the walk read (the input counts
// what it gave, which must be what the walk fetched, so a read past the
// walk's budget shows) plus every byte searched for a header and decoded for
// a data check, at most a fixed multiple of the input's size
// however the bytes are made (lha/archive/header_walk.h). A walk that goes
// over the same bytes again and again exceeds it at a few KiB already.
inline uint64_t work_bound(uint64_t size) {
  return lha::archive_detail::kWorkMaxPerByte * size + 2 * lha::archive_detail::kWorkBase;
}
inline void check_work(const lha::Archive& a, uint64_t size, uint64_t delivered, StepsReport& r) {
  if (delivered != a.work.fetched)
    r.faults.push_back("work: " + std::to_string(delivered) + " bytes read from the input, the " +
                       "walk counted " + std::to_string(a.work.fetched));
  if (a.work.total() > work_bound(size) || delivered > work_bound(size))
    r.faults.push_back("work: " + std::to_string(a.work.read) + " bytes read, " +
                       std::to_string(a.work.searched) + " searched and " +
                       std::to_string(a.work.decoded) + " decoded for " + std::to_string(size));
}

// The walk that keeps no entries sees what read_archive read, in order, with
// the same names, and the same damage.
inline void check_walked(const uint8_t* data, size_t size, const lha::Archive& a, int read_code,
                         StepsReport& r) {
  MemView f(data, size);
  size_t i = 0;
  auto fault = [&](const std::string& what) { r.faults.push_back("walk_archive: " + what); };
  lha::Archive w;
  try {
    w = lha::walk_archive(f, [&](const lha::Entry& e) {
      if (i >= a.entries.size()) {
        if (i == a.entries.size()) fault("more entries than read_archive");
        ++i;
        return;
      }
      const lha::Entry& x = a.entries[i++];
      if (e.header_offset != x.header_offset || e.path != x.path ||
          e.packed_size != x.packed_size || e.symlink_target != x.symlink_target ||
          e.comment != x.comment)
        fault("entry " + std::to_string(i - 1) + " differs: " + e.path + " / " + x.path);
    });
  } catch (const lha::Error& err) {
    if (err.code() != read_code) fault("threw " + std::to_string(err.code()));
    return;
  }
  if (read_code != lha::kOk && read_code != a.damage)
    fault("did not throw " + std::to_string(read_code));
  if (w.count != a.entries.size() || i != a.entries.size()) fault("entry count");
  if (w.damaged.size() != a.damaged.size() || w.trailing != a.trailing || w.charset != a.charset)
    fault("damage, trailing bytes or charset differ");
}

// The listing keeps its shape whatever the names: headings, two lines per
// entry, the closing lines; no name line that the program would take for
// the closing dashes.
inline void check_listing(const lha::Archive& a, StepsReport& r) {
  std::vector<const lha::Entry*> all;
  for (const lha::Entry& e : a.entries) all.push_back(&e);
  for (bool verbose : {false, true}) {
    std::string text;
    lha::append_listing(text, all, {.full_paths = true, .verbose = verbose});
    size_t lines = 0, at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1, ++lines)
      if (lines >= 3 && lines < 3 + 2 * all.size() && (lines - 3) % 2 == 0 && text[at] == '-')
        r.faults.push_back("listing: a name line begins with '-': " + text.substr(at, nl - at));
    if (lines != 5 + 2 * all.size() || at != text.size())
      r.faults.push_back("listing: " + std::to_string(lines) + " lines for " +
                         std::to_string(all.size()) + " entries");
  }
}

// The part that needs no file: read, check the walk, walk again without
// keeping entries (when compare_walks), lay out the listing, check every
// name's extraction path, decode. Unless every entry fits the limits
// (r.full), only entries of at most entry_limit bytes are decoded (a decoder
// works a chunk ahead, so a prefix of a large one costs as much as 64 KiB),
// at most max_decoded of them and total_limit bytes in all.
inline lha::Archive reader_steps(const uint8_t* data, size_t size, StepsReport& r,
                                 uint64_t entry_limit, uint64_t total_limit,
                                 size_t max_decoded = SIZE_MAX, bool compare_walks = true) {
  MemView f(data, size);
  lha::Archive a;
  try {
    a = lha::read_archive(f);
    check_work(a, size, f.delivered(), r);
  } catch (const lha::Error& err) {
    r.read_code = err.code();
    if (err.code() == lha::kErrInternal) r.faults.push_back(std::string("read: ") + err.what());
    // A read that gives up is bounded too, by what it read at least.
    if (f.delivered() > work_bound(size))
      r.faults.push_back("work: " + std::to_string(f.delivered()) + " bytes read from the input of " +
                         std::to_string(size) + " before " + err.what());
  }
  r.entries = a.entries.size();
  int thrown = r.read_code;
  if (r.read_code == lha::kOk) r.read_code = a.damage;
  check_walk(a, size, r);
  if (compare_walks) check_walked(data, size, a, thrown, r);
  check_listing(a, r);

  uint64_t declared = 0;
  for (const lha::Entry& e : a.entries) {
    check_safe_path(e.path, false, r);
    check_safe_path(e.path, true, r);
    if (!e.symlink_target.empty() && e.symlink_target[0] == '/' &&
        lha::symlink_target_safe(e.path, e.symlink_target))
      r.faults.push_back("absolute link target accepted: " + e.symlink_target);
    // The system takes a target up to its first NUL: what is checked must be
    // what the link is made of.
    if (std::any_of(e.symlink_target.begin(), e.symlink_target.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }) &&
        lha::symlink_target_safe(e.path, e.symlink_target))
      r.faults.push_back("link target with a control byte accepted: " + lha::printable(e.symlink_target));
    if (testable(e)) declared += std::min<uint64_t>(e.original_size, total_limit + 1);
  }
  r.full = declared <= total_limit &&
           declared <= entry_limit * std::max<size_t>(a.entries.size(), 1) &&
           a.entries.size() <= max_decoded;
  uint64_t budget = total_limit;
  size_t decoded = 0;
  for (const lha::Entry& e : a.entries) {
    if (!testable(e)) continue;
    if (!r.full && (e.original_size > entry_limit || e.original_size > budget)) continue;
    if (decoded++ == max_decoded) break;
    const uint64_t limit = e.original_size;
    budget -= std::min(budget, limit);
    if (decode_one(f, e, limit, r))
      ++r.decoded;
    else if (r.full)
      ++r.bad;
  }
  return a;
}

// Everything: the part in memory with the whole budget, then the commands
// `l`, `v` and `t` over the same bytes written to temp_path, which must
// agree with it.
inline StepsReport run_steps(const uint8_t* data, size_t size, const std::string& temp_path) {
  StepsReport r;
  reader_steps(data, size, r, kFullBudget, kFullBudget);
  {
    std::ofstream out(temp_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
      r.faults.push_back("cannot write " + temp_path);
      return r;
    }
  }
  const std::string quoted = " \"" + temp_path + "\"";
  r.list_code = run_cli("l" + quoted, r);
  r.verbose_code = run_cli("v -x1" + quoted, r);
  if (r.full) {
    r.test_code = run_cli("t" + quoted, r);
    // Both paths decode the same entries from the same bytes.
    bool direct_clean = r.bad == 0 && r.read_code == lha::kOk;
    bool cli_clean = r.test_code == lha::kOk;
    if (direct_clean != cli_clean)
      r.faults.push_back("t gave " + std::to_string(r.test_code) + " but direct decoding found " +
                         std::to_string(r.bad) + " bad entries, read code " +
                         std::to_string(r.read_code));
  }
  return r;
}

}  // namespace lha_fuzz
