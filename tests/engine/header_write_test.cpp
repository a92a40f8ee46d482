// The header writer against the header reader: every level keeps what it can
// carry (names with folders, long and Japanese names, times, attributes, Unix
// owner and mode, Windows times, 64-bit sizes), and no header we write can be
// taken for the end-of-archive mark.
#include <gtest/gtest.h>

#include "lha/archive/archive.h"
#include "lha/common/result.h"
#include "lha/format/entry_time.h"
#include "lha/format/text.h"
#include "mem_file.h"

namespace {

using lha::Charset;
using lha::Entry;
using testing_lha::MemFile;

Entry file_entry(const std::string& path) {
  Entry e;
  std::memcpy(e.method_id, "-lh5-", 6);
  e.method = lha::Method::kLh5;
  e.os_id = 'U';
  e.path = path;
  e.packed_size = 1234;
  e.original_size = 56789;
  e.crc = 0xBEEF;
  e.mtime = 1700000000;  // 2023-11-14 22:13:20 UTC
  e.dos_attr = 0x21;
  return e;
}

Entry parse_back(const Entry& e, int level, Charset cs, uint32_t* written = nullptr) {
  MemFile f;
  uint32_t n = lha::write_header(f, e, level, cs);
  if (written) *written = n;
  EXPECT_EQ(n, f.bytes().size());
  auto back = lha::parse_header(f, 0);
  EXPECT_TRUE(back.has_value());
  if (!back) return {};
  EXPECT_EQ(back->header_size, n);
  EXPECT_EQ(back->level, lha::header_level_for(e, level));
  return *back;
}

TEST(HeaderWrite, EveryLevelKeepsNameSizesCrcAndTime) {
  struct Case {
    int level;
    std::string path;
    Charset cs;
  } cases[] = {
      {0, "a.txt", Charset::kCp932},
      {0, "dir/sub/a.txt", Charset::kCp932},
      {1, "a.txt", Charset::kCp932},
      {1, "dir/sub/a.txt", Charset::kUtf8},
      {1, "d/" + std::string(220, 'n') + ".txt", Charset::kUtf8},  // moves to ext 0x01
      {2, "a.txt", Charset::kUtf8},
      {2, "dir/sub/a.txt", Charset::kUtf8},
      {2, "d/" + std::string(600, 'n'), Charset::kUtf8},
      {0, "日本/表示.txt", Charset::kCp932},  // 表 ends in 0x5C: not a separator
      {1, "日本/表示.txt", Charset::kCp932},
      {2, "日本/表示.txt", Charset::kEucJp},
      {2, "日本/表示.txt", Charset::kUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " " + c.path);
    Entry e = file_entry(c.path);
    Entry b = parse_back(e, c.level, c.cs);
    EXPECT_EQ(b.raw_path, lha::from_utf8(c.path, c.cs));
    EXPECT_EQ(lha::to_utf8(b.raw_path, c.cs), c.path);
    EXPECT_EQ(std::string(b.method_id), "-lh5-");
    EXPECT_EQ(b.packed_size, e.packed_size);
    EXPECT_EQ(b.original_size, e.original_size);
    EXPECT_EQ(b.crc, e.crc);
    EXPECT_EQ(lha::entry_utc_time(b), e.mtime);  // DOS stamps: local time, even seconds
    EXPECT_EQ(b.mtime_is_local, c.level < 2);
    EXPECT_FALSE(b.is_dir);
    EXPECT_EQ(b.dos_attr, 0x21);  // level 0 in the base header, 1 and 2 in 0x40
  }
}

TEST(HeaderWrite, FoldersAndLinks) {
  for (int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    Entry d = file_entry("top/inner");
    d.is_dir = true;
    std::memcpy(d.method_id, "-lhd-", 6);
    d.packed_size = d.original_size = 0;
    d.dos_attr = 0x10;
    Entry b = parse_back(d, level, Charset::kUtf8);
    EXPECT_TRUE(b.is_dir);
    EXPECT_EQ(b.path, "top/inner");
    EXPECT_EQ(std::string(b.method_id), "-lhd-");

  }
}

// A link is "path|target" split at its last '/', as the classic Unix
// archiver stores it: the folder field (0x02, '/' as 0xFF) takes what is
// before, the name field what is after, so no name field holds a '/'. Level
// 0 keeps no mode: a link asked for there is written at level 1.
TEST(HeaderWrite, LinksSplitAtTheirLastSlash) {
  struct Case {
    std::string path, target;
    std::string folder, name;  // the stored fields, "" for no 0x02
  } cases[] = {
      {"dir/link", "../target file", "dir\xFFlink|..\xFF", "target file"},
      {"link", "sub/x", "link|sub\xFF", "x"},
      {"d/ln", "/abs/t", "d\xFFln|\xFF" "abs\xFF", "t"},
      {"d/ln", "x", "d\xFF", "ln|x"},
      {"ln", "x", "", "ln|x"},
      {"ln", "a//b", "ln|a\xFF\xFF", "b"},
  };
  for (int level : {0, 1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(level) + " " + c.path + " -> " + c.target);
      Entry l = file_entry(c.path);
      std::memcpy(l.method_id, "-lhd-", 6);
      l.packed_size = l.original_size = 0;
      l.symlink_target = c.target;
      l.unix_mode = 0120777;
      EXPECT_EQ(lha::header_level_for(l, level), level == 0 ? 1 : level);
      MemFile f;
      lha::write_header(f, l, level, Charset::kUtf8);
      const std::string bytes(f.bytes().begin(), f.bytes().end());
      EXPECT_EQ(bytes.find('/'), std::string::npos);
      if (!c.folder.empty()) {
        EXPECT_NE(bytes.find("\x02" + c.folder), std::string::npos);
      }
      if (level == 2)
        EXPECT_NE(bytes.find("\x01" + c.name), std::string::npos);
      else
        EXPECT_EQ(bytes.substr(21, 1 + c.name.size()), static_cast<char>(c.name.size()) + c.name);
      Entry b = parse_back(l, level, Charset::kUtf8);
      EXPECT_FALSE(b.is_dir);
      EXPECT_EQ(b.path, c.path);
      EXPECT_EQ(b.symlink_target, c.target);
      EXPECT_EQ(b.unix_mode, 0120777u);
    }
  }
}

// Links stored the older way, the whole "name|target" in the name field
// and the link's folder in 0x02, read as before.
TEST(HeaderWrite, LinksOfTheOlderFormRead) {
  for (const char* name : {"link|../t", "link|sub/x"}) {
    Entry f = file_entry(std::string("d/") + name);
    std::memcpy(f.method_id, "-lhd-", 6);
    f.packed_size = f.original_size = 0;
    f.unix_mode = 0120777;
    MemFile m;
    lha::write_header(m, f, 2, Charset::kUtf8);  // a plain entry named so: d, then name
    Entry b = *lha::parse_header(m, 0);
    EXPECT_EQ(b.path, "d/link");
    EXPECT_EQ(b.symlink_target, std::string(name).substr(5));
  }
}

TEST(HeaderWrite, ExtendedHeadersCarryOwnerModeAndWindowsTimes) {
  Entry e = file_entry("x.bin");
  e.unix_mode = 0100754;
  e.unix_uid = 1001;
  e.unix_gid = 2002;
  e.win_mtime = 133444444440000000ull;
  e.win_ctime = 133444444430000000ull;
  e.win_atime = 133444444450000000ull;
  for (int level : {1, 2}) {
    SCOPED_TRACE(level);
    Entry b = parse_back(e, level, Charset::kUtf8);
    EXPECT_EQ(b.unix_mode, 0100754u);
    EXPECT_EQ(b.unix_uid, 1001u);
    EXPECT_EQ(b.unix_gid, 2002u);
    EXPECT_EQ(b.win_mtime, e.win_mtime);
    EXPECT_EQ(b.win_ctime, e.win_ctime);
    EXPECT_EQ(b.win_atime, e.win_atime);
    EXPECT_EQ(b.dos_attr, 0x21);
    EXPECT_EQ(b.os_id, 'U');
    EXPECT_EQ(b.packed_size, e.packed_size);  // level 1: the ext headers are not data
  }
}

TEST(HeaderWrite, SizesPast4GiBNeedLevel2) {
  Entry e = file_entry("big.bin");
  e.original_size = 5ull << 30;
  e.packed_size = (5ull << 30) - 7;
  Entry b = parse_back(e, 2, Charset::kUtf8);
  EXPECT_EQ(b.original_size, e.original_size);
  EXPECT_EQ(b.packed_size, e.packed_size);
  for (int level : {0, 1}) {
    MemFile f;
    try {
      lha::write_header(f, e, level, Charset::kUtf8);
      ADD_FAILURE() << "level " << level << " took a 5 GiB file";
    } catch (const lha::Error& err) {
      EXPECT_EQ(err.code(), lha::kErrWrite);
    }
  }
}

TEST(HeaderWrite, Level0RefusesNamesItCannotHold) {
  MemFile f;
  EXPECT_THROW(lha::write_header(f, file_entry(std::string(240, 'n')), 0, Charset::kUtf8),
               lha::Error);
  EXPECT_THROW(lha::write_header(f, file_entry("a"), 3, Charset::kUtf8), lha::Error);
}

// A level-2 header of 256 * k bytes begins with a 0 byte, the end mark.
TEST(HeaderWrite, Level2NeverStartsWithAZeroByte) {
  bool hit = false;
  for (size_t n = 200; n < 760; ++n) {
    Entry e = file_entry(std::string(n, 'a'));
    MemFile f;
    uint32_t size = lha::write_header(f, e, 2, Charset::kUtf8);
    ASSERT_NE(f.bytes()[0], 0) << n;
    if (size % 256 == 1) hit = true;  // padded from a multiple of 256
    auto back = lha::parse_header(f, 0);
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(back->path, e.path);
  }
  EXPECT_TRUE(hit);
}

// Rewriting a header with the final sizes and CRC must not change its length.
TEST(HeaderWrite, LengthDoesNotDependOnPatchedValues) {
  for (int level : {0, 1, 2}) {
    Entry a = file_entry("d/name.txt");
    a.packed_size = 0;
    a.crc = 0;
    Entry b = file_entry("d/name.txt");
    b.packed_size = 0x7FFFFFF0u;
    b.crc = 0xFFFF;
    MemFile fa, fb;
    EXPECT_EQ(lha::write_header(fa, a, level, Charset::kUtf8),
              lha::write_header(fb, b, level, Charset::kUtf8))
        << level;
  }
}

}  // namespace
