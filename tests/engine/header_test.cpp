// parse_header on hand-made headers: what each level yields, and that broken
// or hostile bytes give kErrBadHeader, never a crash or a large allocation.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "header_builder.h"
#include "lha/archive/archive.h"
#include "mem_file.h"

namespace {

using namespace testing_lha;

// Parses one header at offset 0. The "no entry" answer becomes an exception, so a case that yields
// nothing fails its test instead of reading an empty optional.
lha::Entry parse(const Bytes& bytes) {
  MemFile f(bytes);
  auto e = lha::parse_header(f, 0);
  if (!e) throw std::runtime_error("no entry");
  return *e;
}

int64_t utc(int y, int mo, int d, int h, int mi, int s) {
  // Days from 1970 by the civil-calendar formula, enough for these tests.
  y -= mo <= 2;
  int64_t era = y / 400, yoe = y - era * 400;
  int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  return days * 86400 + h * 3600 + mi * 60 + s;
}

// DOS stamps count in steps of two seconds, so the seconds must be even for the value to survive
// the round trip.
const uint32_t kDos = dos_time(2001, 2, 3, 4, 5, 6);
// The same clock digits read as if they were UTC. That is what an entry marked mtime_is_local is
// expected to hold, so the results don't depend on the machine's time zone.
const int64_t kWall = utc(2001, 2, 3, 4, 5, 6);

// The 12-byte block that follows the CRC at level 0. The zero byte is added by itself because a C
// string literal would end at it.
Bytes unix_ext0(uint32_t mtime, uint16_t mode, uint16_t uid, uint16_t gid) {
  Bytes x = "U";
  x += '\0';
  put32(x, mtime);
  put16(x, mode);
  put16(x, uid);
  put16(x, gid);
  return x;
}

Bytes filetimes(uint64_t c, uint64_t m, uint64_t a) {
  Bytes b;
  put64(b, c);
  put64(b, m);
  put64(b, a);
  return b;
}

TEST(ParseHeader, EachLevel) {
  Fields dos{.time = kDos, .attr = 0x21};
  Fields unix2{.time = 1000000000, .os = 'U'};
  // Group first, then user: the checks below expect gid 100 and uid 200.
  Bytes gid_uid = le16(100) + le16(200);
  Bytes sizes64;
  put64(sizes64, 5000000000ull);
  put64(sizes64, 6000000000ull);
  struct Case {
    const char* what;
    Bytes bytes;
    std::function<void(const lha::Entry&)> check;
  } cases[] = {
      {"level 0, DOS path, wall-clock stamp", level0(dos, "DIR\\FILE.TXT"),
       [](const lha::Entry& e) {
         EXPECT_EQ(e.level, 0);
         EXPECT_EQ(e.method, lha::Method::kLh5);
         EXPECT_EQ(e.raw_path, "DIR/FILE.TXT");
         EXPECT_EQ(e.path, "DIR/FILE.TXT");
         EXPECT_EQ(e.packed_size, 10u);
         EXPECT_EQ(e.original_size, 20u);
         EXPECT_EQ(e.mtime, kWall);
         EXPECT_TRUE(e.mtime_is_local);
         EXPECT_EQ(e.dos_attr, 0x21);
         EXPECT_EQ(e.crc, 0xBEEF);
         EXPECT_EQ(e.data_offset, e.header_size);
       }},
      {"level 0, Unix block", level0(dos, "a/b", unix_ext0(123456789, 0100644, 1000, 1001)),
       [](const lha::Entry& e) {
         // The level-0 base has no system byte, so this 'U' can only come from the block. Its time
         // also replaces the DOS stamp and is not local.
         EXPECT_EQ(e.os_id, 'U');
         EXPECT_EQ(e.mtime, 123456789);
         EXPECT_FALSE(e.mtime_is_local);
         EXPECT_EQ(e.unix_mode, 0100644u);
         EXPECT_EQ(e.unix_uid, 1000u);
         EXPECT_EQ(e.unix_gid, 1001u);
       }},
      {"level 0, symlink", level0(Fields{.method = "-lhd-"}, "ln|../t", unix_ext0(1, 0120777, 0, 0)),
       [](const lha::Entry& e) {
         // The stored name is split at '|' into link and target. Although the method is -lhd-,
         // such an entry is no folder.
         EXPECT_EQ(e.raw_path, "ln");
         EXPECT_EQ(e.symlink_target, "../t");
         EXPECT_FALSE(e.is_dir);
       }},
      {"level 1: folder, Unix extensions; packed size without them",
       level1(Fields{.packed = 7, .time = kDos, .os = 'U'}, "f.c",
              {{0x02, "src\xFFlib\xFF"}, {0x50, le16(0100755)}, {0x51, gid_uid},
               {0x52, "staff"}, {0x53, "me"}, {0x54, Bytes("\x10\x20\x30\x40", 4)}}),
       [](const lha::Entry& e) {
         EXPECT_EQ(e.level, 1);
         EXPECT_EQ(e.raw_path, "src/lib/f.c");
         // The builder stores 7 plus the 43 bytes of the extension chain, that is 50; the parser
         // has to take the chain off again.
         EXPECT_EQ(e.packed_size, 7u);
         EXPECT_EQ(e.data_offset, e.header_size);
         EXPECT_EQ(e.unix_mode, 0100755u);
         EXPECT_EQ(e.unix_gid, 100u);
         EXPECT_EQ(e.unix_uid, 200u);
         EXPECT_EQ(e.unix_group, "staff");
         EXPECT_EQ(e.unix_user, "me");
         // The bytes 10 20 30 40 are read low byte first, and this time wins over the DOS stamp in
         // the base header.
         EXPECT_EQ(e.mtime, 0x40302010);
         EXPECT_FALSE(e.mtime_is_local);
       }},
      {"level 1: the name extension wins over the base name",
       level1(Fields{.time = kDos}, "SHORT~1.TXT", {{0x01, "a long name.txt"}, {0x3F, "hi"}}),
       [](const lha::Entry& e) {
         EXPECT_EQ(e.raw_path, "a long name.txt");
         EXPECT_EQ(e.comment, "hi");
         EXPECT_TRUE(e.mtime_is_local);
       }},
      {"level 2: CRC, Windows times, 64-bit sizes, attribute",
       level2(unix2, {{0x01, "big.bin"}, {0x02, "x\\y"}, {0x40, le16(0x01)},
                      {0x41, filetimes(1, 2, 3)}, {0x42, sizes64}}),
       [](const lha::Entry& e) {
         EXPECT_EQ(e.level, 2);
         // The folder goes in front although its extension comes after the name's, and a '/' is
         // added because "x\y" doesn't end in a separator.
         EXPECT_EQ(e.raw_path, "x/y/big.bin");
         // The header's own Unix seconds stand; the tiny Windows stamp shows up only in win_mtime.
         EXPECT_EQ(e.mtime, 1000000000);
         EXPECT_FALSE(e.mtime_is_local);
         EXPECT_EQ(e.dos_attr, 0x01);
         EXPECT_EQ(e.win_ctime, 1u);
         EXPECT_EQ(e.win_mtime, 2u);
         EXPECT_EQ(e.win_atime, 3u);
         // Both sizes are too large for the 32-bit base fields, whose values 10 and 20 must give
         // way to the extension.
         EXPECT_EQ(e.packed_size, 5000000000ull);
         EXPECT_EQ(e.original_size, 6000000000ull);
       }},
      {"level 2: folder entry, symlink through the folder field",
       level2(Fields{.method = "-lhd-", .os = 'U'}, {{0x02, "d\xFFln|\xFF" "abs\xFF" "t"}}),
       [](const lha::Entry& e) {
         // Each 0xFF stands for '/', so the field reads "d/ln|/abs/t" before it is split at '|'.
         // The literal is written in pieces because a hex escape would swallow the letters "ab"
         // after it.
         EXPECT_EQ(e.raw_path, "d/ln");
         EXPECT_EQ(e.raw_symlink_target, "/abs/t");
         EXPECT_FALSE(e.is_dir);
       }},
      {"level 2: -lhd- folder has no trailing '/'",
       level2(Fields{.method = "-lhd-", .packed = 0, .original = 0}, {{0x02, "a\xFF" "b\xFF"}}),
       [](const lha::Entry& e) {
         EXPECT_TRUE(e.is_dir);
         EXPECT_EQ(e.raw_path, "a/b");
       }},
      {"level 3", level3(Fields{.time = 77, .os = 'U'}, {{0x01, "three"}, {0x50, le16(0100600)}}),
       [](const lha::Entry& e) {
         EXPECT_EQ(e.level, 3);
         EXPECT_EQ(e.raw_path, "three");
         EXPECT_EQ(e.mtime, 77);
         EXPECT_EQ(e.unix_mode, 0100600u);
       }},
      // 0x95 0x5C is one Shift-JIS character; its second byte is no folder break.
      {"Shift-JIS name with 0x5C inside a character", level0(dos, "\x95\x5C\\x.txt"),
       [](const lha::Entry& e) {
         // Only the second 0x5C is a separator. raw_path keeps the Shift-JIS bytes, while path
         // holds the name in UTF-8.
         EXPECT_EQ(e.raw_path, "\x95\x5C/x.txt");
         EXPECT_EQ(e.path, "\xE8\xA1\xA8/x.txt");  // 表/x.txt
       }},
      {"level 0, PMarc: after the CRC a comment, even one that starts like a Unix block",
       level0(Fields{.method = "-pm2-", .time = kDos}, "HELLO.TXT", "U and the rest of a memo"),
       [](const lha::Entry& e) {
         EXPECT_EQ(e.comment, "U and the rest of a memo");
         // Had the memo been taken for a Unix block, its letters would have ended up as system,
         // mode and time.
         EXPECT_EQ(e.os_id, 0);
         EXPECT_FALSE(e.unix_mode.has_value());
         EXPECT_EQ(e.mtime, kWall);
       }},
      {"unknown method still lists", level0(Fields{.method = "-zz9-"}, "odd"),
       [](const lha::Entry& e) {
         EXPECT_EQ(e.method, lha::Method::kUnknown);
         EXPECT_STREQ(e.method_id, "-zz9-");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lha::Entry e;
    ASSERT_NO_THROW(e = parse(c.bytes));
    // The builders add no file data after the header, so the data offset must equal the length of
    // the whole input, extensions included.
    EXPECT_EQ(e.data_offset, c.bytes.size());
    c.check(e);
  }
}

// A level-1 header's Windows stamps replace its DOS stamp only where they are
// a time: anything outside 1970 .. 9999 (a stamp is 64 unsigned bits) keeps
// the DOS stamp, without overflowing on the way.
TEST(ParseHeader, WindowsStampBoundaries) {
  // Windows stamps count 100 ns ticks from 1601; kEpoch is 1970 on that scale. A stamp of kEpoch +
  // kSecond thus becomes 1, and a remainder of 9999999 ticks is dropped, not rounded up.
  constexpr uint64_t kEpoch = 116444736000000000, kSecond = 10000000;
  const int64_t last_second = utc(9999, 12, 31, 23, 59, 59);
  struct Case {
    const char* what;
    uint64_t stamp;
    std::optional<int64_t> utc;  // nullopt: the DOS stamp stays
  } cases[] = {
      {"zero", 0, std::nullopt},
      {"the 1970 epoch itself", kEpoch, std::nullopt},
      {"one second after the epoch", kEpoch + kSecond, 1},
      {"2001, with a fraction", kEpoch + uint64_t(kWall) * kSecond + 9999999, kWall},
      {"the last second of 9999", kEpoch + uint64_t(last_second) * kSecond, last_second},
      {"the year 10000", kEpoch + uint64_t(last_second + 1) * kSecond, std::nullopt},
      {"2^63 - 1", (uint64_t{1} << 63) - 1, std::nullopt},
      {"2^63", uint64_t{1} << 63, std::nullopt},
      {"2^64 - 1", ~uint64_t{0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lha::Entry e =
        parse(level1(Fields{.time = kDos}, "t", {{0x41, filetimes(c.stamp, c.stamp, 0)}}));
    // The raw stamp is reported even when it is refused as the entry's time.
    EXPECT_EQ(e.win_mtime, c.stamp);
    EXPECT_EQ(e.mtime, c.utc.value_or(kWall));
    EXPECT_EQ(e.mtime_is_local, !c.utc.has_value());
  }
}

TEST(ParseHeader, EndOfArchive) {
  MemFile end(Bytes(1, '\0'));
  EXPECT_FALSE(lha::parse_header(end, 0).has_value());
  MemFile empty;
  EXPECT_FALSE(lha::parse_header(empty, 0).has_value());
  // A level-2 header 256 bytes long starts with a 0 byte; it is no end mark.
  Bytes pad(256 - 26 - 5 - 3, 'n');  // base, CRC extension, name extension
  // The name is 222 bytes long, so the total is 26 + 5 + 225 = 256. Stored low byte first, that
  // size is 00 01.
  Bytes h = level2(Fields{}, {{0x01, pad}});
  // Guards the premise: with any other length the first byte might not be 0, and the test would
  // prove nothing.
  ASSERT_EQ(h.size(), 256u);
  MemFile f(h);
  auto e = lha::parse_header(f, 0);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->raw_path, pad);
}

// An empty result counts as accepted too, so damage must not pass for the end of the archive. An
// exception of another type is not caught here and fails the test.
void expect_bad(const Bytes& bytes, const char* what) {
  SCOPED_TRACE(what);
  MemFile f(bytes);
  try {
    lha::parse_header(f, 0);
    ADD_FAILURE() << "accepted";
  } catch (const lha::Error& e) {
    EXPECT_EQ(e.code(), lha::kErrBadHeader) << e.what();
  }
}

TEST(ParseHeader, DamageIsBadHeader) {
  Bytes bad_sum = level0(Fields{}, "x");
  bad_sum[1] ^= 1;
  Bytes bad_crc = level2(Fields{}, {{0x01, "x"}});
  // The name is followed by the two-byte size of the next extension, so this turns "x" into "y".
  // That is still a good name, and only the CRC can tell.
  bad_crc[bad_crc.size() - 3] ^= 1;  // a byte of the name
  // The type of the CRC extended header damaged: the check must not go
  // with it (as 0x40 it would read as an attribute, as 0x01 a name).
  Bytes crc_type = level2(Fields{}, {{0x01, "x"}});
  ASSERT_EQ(crc_type[26], '\0');
  crc_type[26] = 0x40;
  Bytes long_name = level0(Fields{}, "abc");
  // Byte 21 is the name length. A 10-byte name would end at 32 in a header of 27 bytes. The
  // checksum is renewed so that the length itself is what gets refused.
  long_name[21] = 10;
  set_checksum(long_name);
  Bytes level4 = level0(Fields{}, "x");
  // Byte 20 is the level; here too the checksum is made right again, so it can't be the cause of
  // the refusal.
  level4[20] = 4;
  set_checksum(level4);
  Bytes no_method = level0(Fields{.method = "lh5--"}, "x");
  // Extension sizes 1 and 2 cannot hold a type and the next size.
  Bytes tiny_ext = level2(Fields{}, {{0x01, "x"}}, false);
  // Bytes 24 and 25 hold the first extension's size, 4 before this change. The header is built
  // without a CRC, which would otherwise object first.
  tiny_ext[24] = 2;
  // Two 40000-byte extensions: past the 64 KiB cap.
  Bytes huge_chain = level1(Fields{}, "x", {{0x3F, Bytes(40000, 'c')}, {0x3F, Bytes(40000, 'c')}});
  // Level 3 claiming a 4 GiB header.
  Bytes huge3 = level3(Fields{}, {{0x01, "x"}});
  // Bytes 24 to 27 are the total header size at level 3.
  huge3[24] = huge3[25] = huge3[26] = huge3[27] = '\xFF';

  expect_bad(bad_sum, "level 0/1 checksum");
  expect_bad(bad_crc, "level 2 header CRC");
  expect_bad(crc_type, "level 2 header CRC's type");
  expect_bad(long_name, "name past the header");
  expect_bad(level4, "unknown level");
  expect_bad(no_method, "no method id");
  expect_bad(tiny_ext, "extension too short");
  expect_bad(huge_chain, "extensions too long");
  expect_bad(huge3, "absurd level-3 size");
}

TEST(ParseHeader, LevelOneExtensionsLargerThanEntry) {
  // Stored packed size 3, but a 7-byte extension follows.
  Bytes h(2, '\0');
  // Built by hand because level1() adds the chain's length to the stored size and so can't produce
  // this contradiction. Taking 7 from 3 would wrap around in unsigned arithmetic.
  h += "-lh5-";
  put32(h, 3);
  put32(h, 3);
  put32(h, kDos);
  h += '\x20';
  h += '\1';
  h += '\1';
  h += 'x';
  put16(h, 0);
  h += 'U';
  put16(h, 7);
  set_checksum(h);
  h += chain({{0x01, "name"}});
  expect_bad(h, "level 1 extensions beyond packed size");
}

// Every cut of a good header is refused cleanly.
TEST(ParseHeader, EveryTruncationIsBadHeader) {
  std::vector<Bytes> good = {
      level0(Fields{}, "name.txt", unix_ext0(1, 2, 3, 4)),
      level1(Fields{.os = 'U'}, "n", {{0x02, "d\xFF"}, {0x54, Bytes(4, '\1')}}),
      level2(Fields{}, {{0x01, "name"}, {0x41, filetimes(1, 2, 3)}}),
      level3(Fields{}, {{0x01, "name"}}),
  };
  for (const Bytes& h : good) {
    // The whole header must parse, or the refusal of its cuts would say nothing about the cutting.
    ASSERT_NO_THROW(parse(h));
    // Starts at 1 because an empty input is the regular end of an archive, not damage.
    for (size_t n = 1; n < h.size(); ++n) expect_bad(h.substr(0, n), "cut");
  }
}

// Random damage to good headers, and random bytes shaped like a header: the
// parser either yields an entry or throws kErrBadHeader.
TEST(ParseHeader, NoInputCrashes) {
  // A fixed seed gives the same inputs in each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  // The level-2 seed carries no header CRC, so its damaged fields get past that check and reach
  // the code that reads them.
  std::vector<Bytes> seeds = {
      level0(Fields{}, "name.txt", unix_ext0(1, 2, 3, 4)),
      level1(Fields{.os = 'U'}, "n", {{0x02, "d\xFF"}, {0x50, le16(1)}, {0x54, Bytes(4, '\1')}}),
      level2(Fields{}, {{0x01, "name"}, {0x02, "a\xFF"}, {0x41, filetimes(1, 2, 3)}}, false),
      level3(Fields{}, {{0x01, "name"}}),
  };
  for (int round = 0; round < 20000; ++round) {
    Bytes b = seeds[round % seeds.size()];
    int flips = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < flips; ++k) b[rng() % b.size()] = static_cast<char>(rng());
    // Cuts every fifth round to a length from 0 up to the full size. As 5 and the number of seeds,
    // 4, share no factor, each seed gets its turn.
    if (round % 5 == 0) b.resize(rng() % (b.size() + 1));
    // Puts a known level on a header laid out for perhaps another one, so that each level's reader
    // meets foreign fields. The size test is needed because the cut may have removed byte 20.
    if (b.size() > 20 && round % 7 == 0) b[20] = static_cast<char>(rng() % 4);
    MemFile f(b);
    try {
      lha::parse_header(f, 0);
    } catch (const lha::Error& e) {
      ASSERT_EQ(e.code(), lha::kErrBadHeader);
    }
  }
}

}  // namespace
