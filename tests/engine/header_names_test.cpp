// Names and CRCs written by other archivers: the UTF-16LE names of extended
// headers 0x44/0x45 (the code-page fields then hold '_' or '?'), a level-0
// header that stops after its name (no CRC stored), and an unknown method's
// id in messages. Hand-made headers, read by one header, by a whole archive
// and by the commands (UTF-8 as unlha, CP932 as the DLL).
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "header_builder.h"
#include "lha/archive/archive.h"
#include "lha/format/text.h"
#include "mem_file.h"

namespace {

using namespace testing_lha;

Bytes u16(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) put16(b, c);
  return b;
}
const Bytes kSep = "\xFF\xFF";  // 0x45 between folders

// A stored -lh0- entry at level 2 holding data, with these extended headers.
Bytes stored2(const std::vector<Ext>& exts, const Bytes& data = "data\n", uint8_t os = 'W') {
  Fields f{.method = "-lh0-", .packed = static_cast<uint32_t>(data.size()),
           .original = static_cast<uint32_t>(data.size()), .time = 1262304000,
           .crc = lha::crc16(0, reinterpret_cast<const uint8_t*>(data.data()), data.size()),
           .os = os};
  return level2(f, exts) + data;
}

// Level 0, stored, the CRC field left out when crc is false: the header
// length then stops right after the name.
Bytes stored0(const Bytes& name, const Bytes& data, bool crc = true) {
  Fields f{.method = "-lh0-", .packed = static_cast<uint32_t>(data.size()),
           .original = static_cast<uint32_t>(data.size()), .time = dos_time(2001, 2, 3, 4, 5, 6),
           .crc = lha::crc16(0, reinterpret_cast<const uint8_t*>(data.data()), data.size())};
  Bytes h = level0(f, name);
  if (!crc) {
    h.resize(h.size() - 2);
    set_checksum(h);
  }
  return h + data;
}

lha::Entry parse(const Bytes& bytes) {
  MemFile f(bytes);
  auto e = lha::parse_header(f, 0);
  if (!e) throw std::runtime_error("no entry");
  return *e;
}

TEST(Utf16Names, TakeThePlaceOfTheCodePageFields) {
  const Bytes link_mode = le16(0120777);
  struct Case {
    const char* what;
    std::vector<Ext> exts;
    const char* path;
    const char* target;
    lha::Utf16Name utf16;
  } cases[] = {
      {"file and folder, characters CP932 lacks",
       {{0x01, "______.txt"}, {0x02, "______\xFF"}, {0x44, u16(u"äöüÄÖÜ.txt")},
        {0x45, u16(u"ÜÖÄüöä") + kSep}},
       "ÜÖÄüöä/äöüÄÖÜ.txt", "", lha::Utf16Name::kUsed},
      {"two folders, no separator at the end, NUL padding",
       {{0x01, "?.txt"}, {0x44, u16(u"é.txt") + Bytes(2, '\0')}, {0x45, u16(u"a") + kSep + u16(u"β")}},
       "a/β/é.txt", "", lha::Utf16Name::kUsed},
      {"Japanese, which CP932 has too; a character past U+FFFF",
       {{0x01, "\x95\x5C\x8C\x76\x8E\x5A.txt"}, {0x44, u16(u"表計算\U0001F600.txt")}},
       "表計算\U0001F600.txt", "", lha::Utf16Name::kUsed},
      {"only the folder in UTF-16: the name from 0x01",
       {{0x01, "plain.txt"}, {0x45, u16(u"Ünï") + kSep}}, "Ünï/plain.txt", "",
       lha::Utf16Name::kUsed},
      {"a link: name|target in UTF-16",
       {{0x01, "l|__"}, {0x44, u16(u"l|ü")}, {0x50, link_mode}}, "l", "ü", lha::Utf16Name::kUsed},
      {"odd length: the code-page fields", {{0x01, "fallback.txt"}, {0x44, u16(u"x") + "A"}},
       "fallback.txt", "", lha::Utf16Name::kOddLength},
      {"unpaired high surrogate", {{0x01, "f.txt"}, {0x44, u16(u"a") + le16(0xD800) + u16(u"b")}},
       "f.txt", "", lha::Utf16Name::kUnpairedSurrogate},
      {"lone low surrogate in the folder; the file's is good",
       {{0x01, "g.txt"}, {0x02, "dir\xFF"}, {0x44, u16(u"ü.txt")}, {0x45, le16(0xDC00)}},
       "dir/g.txt", "", lha::Utf16Name::kUnpairedSurrogate},
      {"a NUL inside", {{0x01, "h.txt"}, {0x44, u16(u"a") + Bytes(2, '\0') + u16(u"b")}}, "h.txt",
       "", lha::Utf16Name::kNul},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lha::Entry e = parse(stored2(c.exts));
    EXPECT_EQ(e.path, c.path);
    EXPECT_EQ(e.symlink_target, c.target);
    EXPECT_EQ(e.utf16, c.utf16);
  }
}

// A DOS archive whose other names are CP932: the UTF-16 names are not
// converted again with the archive's charset, neither by read_archive nor
// by the walk that keeps no entries (which reads such headers twice).
TEST(Utf16Names, KeptThroughTheArchiveCharset) {
  const Bytes arc = stored2({{0x01, "\x83\x66\x81\x5B\x83\x5E.txt"}}) +
                    stored2({{0x01, "l|____"}, {0x44, u16(u"l|表ü")}, {0x50, le16(0120777)}}) +
                    stored2({{0x01, "______.txt"}, {0x44, u16(u"äöüÄÖÜ.txt")}}) + Bytes(1, '\0');
  const std::vector<std::pair<std::string, std::string>> want = {
      {"データ.txt", ""}, {"l", "表ü"}, {"äöüÄÖÜ.txt", ""}};
  MemFile f(arc);
  lha::Archive a = lha::read_archive(f);
  EXPECT_EQ(a.charset, lha::Charset::kCp932);
  EXPECT_EQ(lha::guess_archive_charset(a.entries), a.charset);
  ASSERT_EQ(a.entries.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(a.entries[i].path, want[i].first);
    EXPECT_EQ(a.entries[i].symlink_target, want[i].second);
  }
  std::vector<std::pair<std::string, std::string>> walked;
  lha::walk_archive(f, [&](const lha::Entry& e) { walked.emplace_back(e.path, e.symlink_target); });
  EXPECT_EQ(walked, want);
}

lha::CommandOutput run_cp932(const std::string& utf8_line) {
  lha::CommandContext ctx;
  ctx.io_charset = lha::Charset::kCp932;
  return lha::run_command(lha::from_utf8(utf8_line, lha::Charset::kCp932), ctx);
}

// The commands: l, v, t, x, e, p and selection by name see the UTF-16 name;
// the DLL's text shows what CP932 holds and '?' for the rest; a malformed
// name is one problem line, not damage.
TEST(Utf16Names, InEveryCommand) {
  lha_test::TempDir t;
  const std::string arc = lha_test::u8(t.path() / "w.lzh");
  lha_test::write_file(arc, stored2({{0x01, "______.txt"}, {0x02, "______\xFF"},
                                     {0x44, u16(u"äöüÄÖÜ.txt")}, {0x45, u16(u"ÜÖÄüöä") + kSep}},
                                    "umlaut\n") +
                                stored2({{0x01, "\x95\x5C.txt"}, {0x44, u16(u"表.txt")}}, "jp\n") +
                                stored2({{0x01, "fallback.txt"}, {0x44, u16(u"x") + "A"}}, "fb\n") +
                                Bytes(1, '\0'));
  const std::string bad =
      "the UTF-16 name of fallback.txt is malformed (an odd number of bytes): named from its "
      "other fields\n";
  for (const char* verb : {"l", "v", "t"}) {
    SCOPED_TRACE(verb);
    lha::CommandOutput out = lha_test::run(std::string(verb) + " " + arc);
    EXPECT_EQ(out.code, 0) << out.text;
    EXPECT_NE(out.text.find(std::string(*verb == 'l' ? "" : "ÜÖÄüöä/") + "äöüÄÖÜ.txt"),
              std::string::npos)
        << out.text;
    EXPECT_NE(out.text.find("表.txt"), std::string::npos);
    EXPECT_EQ(out.text.find("___"), std::string::npos) << out.text;
    // Once, after the listing, as a problem line; walked or selected alike.
    ASSERT_EQ(out.problems.size(), 1u) << out.text;
    EXPECT_EQ(out.text.substr(out.problems[0].first), bad);
    lha::CommandOutput sel = lha_test::run(std::string(verb) + " " + arc + " 表.txt");
    EXPECT_NE(sel.text.find(bad), std::string::npos) << sel.text;
  }
  lha::CommandOutput x = lha_test::run("x " + arc + " " + lha_test::u8(t.path() / "out") + "/");
  EXPECT_EQ(x.code, 0) << x.text;
  EXPECT_EQ(lha_test::read_file(t.path() / "out" / lha_test::from_u8("ÜÖÄüöä/äöüÄÖÜ.txt")), "umlaut\n");
  EXPECT_EQ(lha_test::read_file(t.path() / "out" / lha_test::from_u8("表.txt")), "jp\n");
  EXPECT_EQ(lha_test::read_file(t.path() / "out" / "fallback.txt"), "fb\n");
  lha::CommandOutput e = lha_test::run("e " + arc + " " + lha_test::u8(t.path() / "flat") + "/ */äöüÄÖÜ.txt");
  EXPECT_EQ(e.code, 0) << e.text;
  EXPECT_EQ(lha_test::read_file(t.path() / "flat" / lha_test::from_u8("äöüÄÖÜ.txt")), "umlaut\n");

  // As the DLL: CP932 text, '?' where CP932 has no character; a row's name
  // handed back selects its entry.
  lha::CommandOutput l = run_cp932("l " + arc + " -x1");
  EXPECT_EQ(l.code, 0);
  EXPECT_NE(l.text.find("\?\?\?\?\?\?/\?\?\?\?\?\?.txt\n"), std::string::npos) << l.text;
  EXPECT_NE(l.text.find(lha::from_utf8("表.txt\n", lha::Charset::kCp932)), std::string::npos);
  lha::CommandOutput dll_x = run_cp932("x -c " + arc + " " + lha_test::u8(t.path() / "dll") + "\\ 表.txt");
  EXPECT_EQ(dll_x.code, 0) << dll_x.text;
  EXPECT_EQ(lha_test::read_file(t.path() / "dll" / lha_test::from_u8("表.txt")), "jp\n");
}

// The level-0 header without a CRC field, as the classic Unix archiver's
// tests have it: after a normal entry, "second", 11 bytes. Read, its data
// checked by decoding it whole, and v and t say there is no CRC; the entry
// after it is read as usual.
TEST(Level0WithoutCrc, IsReadAndDecodedWhole) {
  lha::Entry e = parse(stored0("second", "hello world", false));
  EXPECT_EQ(e.path, "second");
  EXPECT_FALSE(e.crc);
  EXPECT_EQ(e.original_size, 11u);
  EXPECT_EQ(e.header_size, 22u + 6u);

  lha_test::TempDir t;
  const std::string arc = lha_test::u8(t.path() / "nocrc.lzh");
  lha_test::write_file(arc, stored0("first", "first file\n") + stored0("second", "hello world", false) +
                                stored0("third", "3\n") + Bytes(1, '\0'));
  lha::CommandOutput v = lha_test::run("v " + arc);
  EXPECT_EQ(v.code, 0) << v.text;
  EXPECT_NE(v.text.find("second\n  generic   lv0       11        11 100.0%"), std::string::npos) << v.text;
  EXPECT_NE(v.text.find("a--w -lh0- ****\n"), std::string::npos) << v.text;
  lha::CommandOutput tt = lha_test::run("t " + arc);
  EXPECT_EQ(tt.code, 0) << tt.text;
  EXPECT_NE(tt.text.find("ok: first\nok: second (no CRC stored: decoded whole)\nok: third\n"),
            std::string::npos)
      << tt.text;
  lha::CommandOutput x = lha_test::run("x " + arc + " " + lha_test::u8(t.path() / "out") + "/");
  EXPECT_EQ(x.code, 0) << x.text;
  EXPECT_EQ(lha_test::read_file(t.path() / "out" / "second"), "hello world");

  // One byte of the CRC is still a header too short for its name.
  Bytes h = stored0("second", "", false) + "\x12";
  set_checksum(h);
  MemFile f(h);
  EXPECT_THROW(lha::parse_header(f, 0), lha::Error);
}

// An entry whose data a short header cannot have checked: decoding stops
// short of its size, and t says so.
TEST(Level0WithoutCrc, DataThatEndsEarlyFails) {
  lha_test::TempDir t;
  const std::string arc = lha_test::u8(t.path() / "short.lzh");
  Bytes h = stored0("second", "", false);
  h[11] = 20;  // the original size: 20 bytes, of which 11 are stored
  h[7] = 11;
  set_checksum(h);
  lha_test::write_file(arc, h + "hello world" + Bytes(1, '\0'));
  lha::CommandOutput tt = lha_test::run("t " + arc);
  EXPECT_NE(tt.code, 0) << tt.text;
  EXPECT_NE(tt.text.find("second"), std::string::npos) << tt.text;
}

// An unknown method is named by its stored id, cleaned as names are.
TEST(UnknownMethod, MessageGivesTheStoredId) {
  lha_test::TempDir t;
  struct Case {
    Bytes id;
    const char* shown;
  } cases[] = {{"-lh9-", "-lh9-"}, {"-x\x1B\x9B-", "-x\?\?-"}};
  for (const Case& c : cases) {
    const std::string arc = lha_test::u8(t.path() / "m.lzh");
    Fields f{.method = c.id, .packed = 4, .original = 4, .os = 'U'};
    lha_test::write_file(arc, level2(f, {{0x01, "GPL-2"}}) + "xxxx" + Bytes(1, '\0'));
    lha::CommandOutput out = lha_test::run("t " + arc);
    EXPECT_EQ(out.code, lha::kErrUnsupported);
    EXPECT_NE(out.text.find(std::string("unsupported method ") + c.shown + ": GPL-2\n"),
              std::string::npos)
        << out.text;
  }
}

}  // namespace
