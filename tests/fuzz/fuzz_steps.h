// What the archive fuzz target does with one input, shared with the gtest
// that replays tests/fuzz/regressions, so a fixed finding stays fixed under
// the normal build too.
//
// The input is read as an archive from memory, every entry is decoded to its
// end and its CRC checked (the way the `t` command does it), and then the
// commands `l`, `v` and `t` run over the same bytes written to a file. The
// names are put through the extraction path rules (both platforms') and
// the result checked, which fuzzes `x`'s safety without writing files. Any
// lha::Error is an answer; what comes back in `faults` is a bug: the engine
// broke its own contract or two of its paths disagree. Crashes, leaks and
// other exceptions are left to propagate for the sanitizers and the caller.
//
// A few bytes of -lh5- can declare (and truly hold) gigabytes, so decoding
// is bounded by what the headers declare: archives declaring more than
// kFullBudget in all are only decoded kPrefix bytes per entry, and `t` is
// skipped for them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lha/archive/archive.h"
#include "lha/commands/command.h"
#include "lha/common/progress.h"
#include "lha/common/result.h"
#include "lha/format/crc16.h"
#include "lha/format/safepath.h"
#include "tests/fuzz/mem_file.h"

namespace lha_fuzz {

constexpr uint64_t kFullBudget = 8u << 20;
constexpr uint64_t kPrefix = 1u << 20;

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

inline StepsReport run_steps(const uint8_t* data, size_t size, const std::string& temp_path) {
  StepsReport r;
  MemView f(data, size);
  lha::Archive a;
  try {
    a = lha::read_archive(f);
  } catch (const lha::Error& err) {
    r.read_code = err.code();
    if (err.code() == lha::kErrInternal) r.faults.push_back(std::string("read: ") + err.what());
  }
  r.entries = a.entries.size();
  if (r.read_code == lha::kOk) r.read_code = a.damage;

  uint64_t prev = 0, declared = 0;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const lha::Entry& e = a.entries[i];
    if ((i > 0 && e.header_offset <= prev) || e.data_offset != e.header_offset + e.header_size ||
        e.header_size == 0)
      r.faults.push_back("header offsets out of order at " + std::to_string(e.header_offset));
    prev = e.header_offset;
    check_safe_path(e.path, false, r);
    check_safe_path(e.path, true, r);
    if (!e.symlink_target.empty() && e.symlink_target[0] == '/' &&
        lha::symlink_target_safe(e.path, e.symlink_target))
      r.faults.push_back("absolute link target accepted: " + e.symlink_target);
    if (testable(e)) declared += std::min<uint64_t>(e.original_size, kFullBudget + 1);
  }
  r.full = declared <= kFullBudget;

  for (const lha::Entry& e : a.entries) {
    if (!testable(e)) continue;
    if (decode_one(f, e, r.full ? e.original_size : std::min(e.original_size, kPrefix), r))
      ++r.decoded;
    else if (r.full)
      ++r.bad;
  }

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
