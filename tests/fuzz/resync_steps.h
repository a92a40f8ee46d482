// What the resync fuzz target does with one input, shared with the gtest
// that replays tests/fuzz/regressions/resync_*: the input goes between two
// good stored entries, a.txt at the start and b.txt just before the end mark,
// at the header level its first byte picks. Whatever the input holds, a.txt
// must come back with its own bytes; so must b.txt, unless its header lies
// inside an entry read from the input (its header or its data) or the
// search for headers said it stopped; and everything reader_steps checks
// must hold.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/header_builder.h"
#include "tests/fuzz/fuzz_steps.h"

namespace lha_fuzz {

inline std::string stored_entry(int level, const std::string& name, const std::string& data) {
  using namespace testing_lha;
  Fields f{.method = "-lh0-", .packed = static_cast<uint32_t>(data.size()),
           .original = static_cast<uint32_t>(data.size()), .time = 0x3A210000,
           .crc = lha::crc16(0, reinterpret_cast<const uint8_t*>(data.data()), data.size()),
           .os = 'U'};
  if (level == 0) return level0(f, name) + data;
  if (level == 1) return level1(f, name, {}) + data;
  f.time = 1262304000;
  return level2(f, {{0x01, name}}) + data;
}

inline std::vector<std::string> resync_steps(const uint8_t* data, size_t size) {
  static const std::string kA = "the first entry, read before any damage\n";
  static const std::string kB = "the last entry, behind whatever came before\n";
  const int level = size ? data[0] % 3 : 2;
  const std::string a = stored_entry(level, "a.txt", kA), b = stored_entry(level, "b.txt", kB);
  std::string bytes = a;
  if (size > 1) bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  const uint64_t b_at = bytes.size();
  bytes += b;
  bytes += '\0';

  StepsReport r;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // a.txt and b.txt are decoded below; the entries in between need not be.
  lha::Archive arc = reader_steps(p, bytes.size(), r, 0, 0, 0, size % 3 == 0);
  MemView f(p, bytes.size());
  auto decodes_to = [&](const lha::Entry& e, const std::string& want) {
    StepsReport d;
    return e.original_size == want.size() && decode_one(f, e, want.size(), d) && d.faults.empty();
  };
  if (arc.entries.empty() || arc.entries[0].header_offset != 0 || arc.entries[0].path != "a.txt" ||
      !decodes_to(arc.entries[0], kA))
    r.faults.push_back("resync: the first entry is not a.txt with its own bytes");
  bool b_found = false, b_covered = false;
  for (const lha::Entry& e : arc.entries) {
    if (e.header_offset == b_at) {
      b_found = true;
      if (e.path != "b.txt" || !decodes_to(e, kB))
        r.faults.push_back("resync: the entry at b.txt's offset is not b.txt with its own bytes");
    }
    const uint64_t room = bytes.size() - std::min<uint64_t>(e.data_offset, bytes.size());
    const bool fits = e.packed_size <= room;
    const uint64_t end = fits ? e.data_offset + e.packed_size : bytes.size();
    if (e.header_offset < b_at && b_at < end) b_covered = true;
  }
  bool stopped = false;
  for (const lha::Damage& d : arc.damaged)
    if (d.why.find("search for the next header stopped") != std::string::npos) stopped = true;
  if (!b_found && !b_covered && !stopped)
    r.faults.push_back("resync: b.txt lost though nothing read covers it");
  return r.faults;
}

}  // namespace lha_fuzz
