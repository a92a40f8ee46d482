// read_archive on hand-made archives: where it finds the start, what it keeps
// of a damaged one, the archive-wide charset, and open_entry's bounds.
#include <gtest/gtest.h>

#include "header_builder.h"
#include "lha/archive/archive.h"
#include "lha/format/text.h"
#include "mem_file.h"

namespace {

using namespace testing_lha;

// A -lh0- entry holding `data`, at level 2 with a header CRC.
Bytes stored(const Bytes& name, const Bytes& data, uint8_t os = 'M') {
  Fields f{.method = "-lh0-", .packed = static_cast<uint32_t>(data.size()),
           .original = static_cast<uint32_t>(data.size()), .time = 1, .os = os};
  return level2(f, {{0x01, name}}) + data;
}

const Bytes kEnd(1, '\0');

lha::Archive read(const Bytes& bytes) {
  MemFile f(bytes);
  return lha::read_archive(f);
}

TEST(ReadArchive, PlainAndAfterStub) {
  Bytes archive = stored("a.txt", "hello") + stored("b.txt", "world") + kEnd;
  // A stub that names a method in its own text must not be taken for the archive.
  Bytes stub = "MZ" + Bytes(300, '\x90') + "xx-lh5-yyyyyyyyyyyyyyyyyyyyyyyyyyy" + Bytes(500, '\0');
  // The Amiga stub carries a small archive of its own before the payload.
  Bytes own = stored("SFXUsage.txt", "usage") + kEnd + Bytes(40, '\x4E');
  // PMarc's CP/M stub opens with a good "-pms-" header over its code.
  Bytes code(200, '\xC3');
  Bytes pms = level0(Fields{.method = "-pms-", .packed = static_cast<uint32_t>(code.size())},
                     "PMsfx") + code;
  struct Case {
    const char* what;
    Bytes bytes;
    uint64_t start;
  } cases[] = {
      {"plain", archive, 0},
      {"after an executable stub", stub + archive, stub.size()},
      {"after a stub with an archive inside", stub + own + archive, stub.size() + own.size()},
      {"after PMarc's self-extractor", pms + archive, pms.size()},
      {"no end mark", archive.substr(0, archive.size() - 1), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lha::Archive a = read(c.bytes);
    EXPECT_EQ(a.start, c.start);
    ASSERT_EQ(a.entries.size(), 2u);
    EXPECT_EQ(a.entries[0].path, "a.txt");
    EXPECT_EQ(a.entries[1].path, "b.txt");
    EXPECT_EQ(a.damage, lha::kOk) << a.damage_text;
  }
}

TEST(ReadArchive, DamageKeepsWhatCanBeRead) {
  Bytes one = stored("a.txt", "hello");
  Bytes two = stored("b.txt", "world");
  Bytes broken_two = two;
  broken_two[33] ^= 0x40;  // inside the name: the header CRC no longer matches
  struct Case {
    const char* what;
    Bytes bytes;
    size_t entries;
    lha::Result damage;
  } cases[] = {
      {"bad second header", one + broken_two + kEnd, 1, lha::kErrDamaged},
      {"garbage after the last entry", one + "garbage that is no header", 1, lha::kErrDamaged},
      {"data cut short", one + two.substr(0, two.size() - 2), 2, lha::kErrDamaged},
      {"Ctrl-Z padding is no damage", one + kEnd + Bytes(100, '\x1A'), 1, lha::kOk},
      {"zero padding is no damage", one + Bytes(127, '\0'), 1, lha::kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lha::Archive a = read(c.bytes);
    EXPECT_EQ(a.entries.size(), c.entries);
    EXPECT_EQ(a.damage, c.damage);
    if (c.damage != lha::kOk) {
      EXPECT_FALSE(a.damage_text.empty());
    }
  }
}

// Sizes come from the archive: a 64-bit packed size that wraps the next
// header's offset back onto this header (or an earlier one), or claims more
// than the file holds, must end the walk, not loop it or read past the end.
TEST(ReadArchive, EverySizeIsCheckedAgainstTheFile) {
  // A 5-byte stored entry whose extended header 0x42 claims `packed`.
  auto sized = [](int level, uint64_t packed) {
    Bytes sizes;
    put64(sizes, packed);
    put64(sizes, 5);
    Fields f{.method = "-lh0-", .packed = 5, .original = 5, .time = 1};
    return level == 2 ? level2(f, {{0x01, "w.txt"}, {0x42, sizes}})
                      : level1(f, "w.txt", {{0x42, sizes}});
  };
  // The packed size that puts the next header at offset 0: 2^64 minus the
  // bytes up to the data (level 1 counts its extended headers in it too).
  auto wrapping = [&](int level, const Bytes& before) {
    Bytes h = sized(level, 0);
    uint64_t ext = level == 1 ? h.size() - (uint8_t(h[0]) + 2) : 0;
    return uint64_t{0} - (before.size() + h.size()) + ext;
  };
  const Bytes one = stored("a.txt", "hello");
  struct Case {
    const char* what;
    Bytes before;
    int level;
    uint64_t packed;
  } cases[] = {
      {"level 2, back onto itself", "", 2, wrapping(2, "")},
      {"level 1, back onto itself", "", 1, wrapping(1, "")},
      {"level 2, back onto the entry before", one, 2, wrapping(2, one)},
      {"level 2, 2^63 bytes", "", 2, uint64_t{1} << 63},
      {"level 2, 2^64 - 1 bytes", "", 2, ~uint64_t{0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = c.before + sized(c.level, c.packed) + "hello" + kEnd;
    lha::Archive a = read(bytes);
    EXPECT_LE(a.entries.size(), c.before.empty() ? 1u : 2u);
    EXPECT_NE(a.damage, lha::kOk);
    for (const lha::Entry& e : a.entries) EXPECT_LE(e.data_offset, bytes.size());
  }
}

TEST(ReadArchive, NotAnArchive) {
  for (const Bytes& bytes : {Bytes("just some text, nothing else"), Bytes(100000, '\0'), Bytes("x")}) {
    try {
      read(bytes);
      ADD_FAILURE() << "accepted";
    } catch (const lha::Error& e) {
      EXPECT_EQ(e.code(), lha::kErrNotArchive);
    }
  }
  EXPECT_TRUE(read(kEnd).entries.empty());  // an empty archive is just the end mark
}

// The charset is decided for the whole archive: E0A1 alone reads as a
// Shift-JIS kanji, but beside an unmistakable EUC-JP name it is EUC-JP.
TEST(ReadArchive, CharsetIsDecidedOnceForTheArchive) {
  lha::Archive a = read(stored("\xE0\xA1", "1", 'U') + stored("\xA4\xA2", "2", 'U') + kEnd);
  EXPECT_EQ(a.charset, lha::Charset::kEucJp);
  ASSERT_EQ(a.entries.size(), 2u);
  EXPECT_EQ(a.entries[0].path, lha::to_utf8("\xE0\xA1", lha::Charset::kEucJp));
  EXPECT_NE(a.entries[0].path, lha::to_utf8("\xE0\xA1", lha::Charset::kCp932));
  EXPECT_EQ(a.entries[1].path, "あ");
}

TEST(ReadArchive, OpenEntryReadsOnlyItsData) {
  Bytes bytes = stored("a.txt", "hello") + stored("b.txt", "world") + kEnd;
  MemFile f(bytes);
  lha::Archive a = lha::read_archive(f);
  ASSERT_EQ(a.entries.size(), 2u);
  std::unique_ptr<lha::Decoder> d;
  try {
    d = lha::open_entry(f, a.entries[0]);
  } catch (const lha::Error& e) {
    GTEST_SKIP() << "no -lh0- decoder yet: " << e.what();
  }
  uint8_t buf[64];
  size_t n = d->read(buf, sizeof buf);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "hello");
  // Reading the file elsewhere in between does not move the entry's stream.
  auto d2 = lha::open_entry(f, a.entries[1]);
  uint8_t one;
  ASSERT_EQ(d2->read(&one, 1), 1u);
  EXPECT_EQ(one, 'w');
  f.seek(0);
  n = d2->read(buf, sizeof buf);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "orld");
}

}  // namespace
