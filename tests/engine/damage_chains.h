// Damage repeated along a whole archive, the shapes that once made the walk
// after damage slow (quadratic time, an exception and a 64 KiB read per
// damaged place): built by hand, a few bytes per entry. The unit tests, the
// fuzz seeds (tests/fuzz/regressions/seed_chain_*) and the bench make them
// the same way (bench/damage_chains.py).
#pragma once
#include <cstdint>
#include <string>

#include "header_builder.h"
#include "lha/format/crc16.h"

namespace damage {

// n level-0 entries each claiming 1 original byte with a wrong CRC, the data
// of each running over every later header up to an end mark of its own: n + 1
// end marks, then `filler` to `size` bytes. Each entry's data ends early
// (its CRC fails, the next header starts inside it); after each end mark
// come zeros and more data, a header zeroed from its start.
inline std::string ends_early_chain(size_t n, char filler, size_t size) {
  using namespace testing_lha;
  constexpr size_t kHeader = 25;  // level 0, a one-byte name
  const size_t marks = kHeader * n;
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    Fields f{.method = "-lh0-", .packed = static_cast<uint32_t>(marks + i - kHeader * (i + 1)),
             .original = 1, .time = 0x3A210000, .crc = 0x1234};
    out += level0(f, "a");
  }
  out.append(n + 1, '\0');
  if (out.size() < size) out.append(size - out.size(), filler);
  return out;
}

// n entries of one stored byte, each followed by one junk byte: n damaged
// places, each a header that is no header, the next one right after it.
inline std::string damage_spot_chain(size_t n) {
  using namespace testing_lha;
  const uint16_t crc = lha::crc16(0, reinterpret_cast<const uint8_t*>("x"), 1);
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    Fields f{.method = "-lh0-", .packed = 1, .original = 1, .time = 0x3A210000, .crc = crc};
    out += level0(f, "f" + std::to_string(100000 + i)) + "xJ";
  }
  return out + '\0';
}

}  // namespace damage
