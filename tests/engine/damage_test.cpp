// Damaged archives of our own writer, every kind of damage at header levels
// 0, 1 and 2 and with stored, -lh5- and -lh7- data, done to the first, a
// middle and the last entry: the reader reads on after the damage, every
// other entry comes back with its own bytes, and the damage is reported with
// its own result code (damage_cases.h). Then the cases the search must not
// be fooled by: a stored entry that holds an archive, a fake header with a
// good checksum, and the bytes after the end that are no damage; and damage
// repeated along a whole archive, read in work linear in its size.
#include <gtest/gtest.h>

#include "damage_cases.h"
#include "damage_chains.h"
#include "header_builder.h"
#include "tests/fuzz/fuzz_steps.h"

namespace {

namespace sfs = std::filesystem;
using damage::q;

// Six files of text that each method packs differently.
std::vector<std::pair<std::string, std::string>> sample_files() {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 6; ++i) {
    std::string text;
    for (int line = 0; text.size() < 200u + 700u * i; ++line) {
      text += "file ";
      text += std::to_string(i);
      text += " line ";
      text += std::to_string(line * (i + 3));
      text += '\n';
    }
    files.emplace_back(std::string("f") + char('0' + i) + ".txt", text);
  }
  return files;
}

TEST(Damage, EveryKindAtEveryLevelAndMethod) {
  const auto files = sample_files();
  lha_test::TempDir t;
  std::string names;
  for (const auto& [name, bytes] : files) {
    lha_test::write_file(t.path() / name, bytes);
    names += " " + name;
  }
  for (const char* level : {"-h0", "-h1", "-h2"}) {
    for (const char* method : {"-z", "-o5", "-o7"}) {
      const sfs::path arc = t.path() / (std::string("a") + level + method + ".lzh");
      auto made = lha_test::run(std::string("a -m2 ") + level + " " + method + " " + q(arc) + " " +
                                q(t.path()) + "/" + names);
      ASSERT_EQ(made.code, 0) << made.text;
      const std::string archive = lha_test::read_file(arc);
      const damage::Layout layout = damage::layout_of(archive);
      ASSERT_EQ(layout.header.size(), files.size());
      for (damage::Kind kind : damage::kKinds) {
        for (size_t k : {size_t{0}, size_t{2}, files.size() - 1}) {
          SCOPED_TRACE(std::string(level) + " " + method + ", entry " + std::to_string(k) + ": " +
                       damage::kind_name(kind));
          damage::check(damage::apply(kind, archive, layout, k), files);
        }
      }
    }
  }
}

struct Reading {
  lha::CommandOutput list, test, extract;
  std::map<std::string, std::string> written;  // by path below the output folder
};

Reading read_all(const std::string& bytes) {
  lha_test::TempDir t;
  const sfs::path arc = t.path() / "a.lzh", out = t.path() / "out";
  lha_test::write_file(arc, bytes);
  Reading r{lha_test::run("l -x1 " + q(arc)), lha_test::run("t " + q(arc)),
            lha_test::run("x " + q(arc) + " " + q(out) + "/"), {}};
  if (sfs::exists(out))
    for (const auto& [path, item] : lha_test::scan_tree(out))
      if (item.kind == 'f') r.written[path] = lha_test::read_file(out / lha_test::from_u8(path));
  return r;
}

// After damage the search meets headers that are no entries of this
// archive: the entries of an archive stored inside a damaged entry (real
// entries, with their own bytes) and header-shaped bytes with a good
// checksum. Neither may hide the real entries behind them, and no file may
// be written with bytes other than its own.
TEST(Damage, LookAlikesInTheDataFoolNothing) {
  using lha_test::FixtureEntry;
  const std::string inner = lha_test::build_lzh({{.name = "in1.txt", .data = "inner one"},
                                                 {.name = "in2.txt", .data = "inner two"}});
  const std::string b_data = "the entry behind, b", c_data = "and the last one, c";
  // A level-0 header with a good checksum and a CRC that matches nothing,
  // claiming 3 bytes (ending in the junk of the same data) or so many that
  // its data would end inside the last real entry's.
  auto fake = [](uint32_t packed) {
    testing_lha::Fields f{.method = "-lh0-", .packed = packed, .original = packed, .crc = 0x1234};
    return testing_lha::level0(f, "FAKE.TXT");
  };
  auto archive_of = [&](const std::string& a_data) {
    return lha_test::build_lzh({{.name = "a.lzh", .data = a_data},
                                {.name = "b.txt", .data = b_data},
                                {.name = "c.txt", .data = c_data}});
  };
  auto swallowing = [&] {
    const std::string before = "junk ", after = "more junk that is no header at all";
    const damage::Layout l = damage::layout_of(archive_of(before + fake(0) + after));
    const uint64_t fake_data = l.data[0] + before.size() + fake(0).size();
    return before + fake(static_cast<uint32_t>(l.data[2] + 3 - fake_data)) + after;
  };
  struct Case {
    const char* what;
    std::string a_data;
    bool damage_a;  // else the header of b is damaged
    std::set<std::string> written;
  } cases[] = {
      {"an archive stored in an intact entry is never looked into", inner, false,
       {"a.lzh", "c.txt"}},
      {"an archive stored in a damaged entry: its entries, then the real ones", inner, true,
       {"in1.txt", "in2.txt", "b.txt", "c.txt"}},
      {"a fake header whose data would swallow the entries behind it", swallowing(), true,
       {"b.txt", "c.txt"}},
      {"a fake header whose data ends in junk", "junk " + fake(3) + "more junk that is no header",
       true, {"b.txt", "c.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = archive_of(c.a_data);
    const damage::Layout l = damage::layout_of(bytes);
    bytes[l.header[c.damage_a ? 0 : 1] + 16] ^= 1;  // the time stamp: the header CRC fails
    Reading r = read_all(bytes);
    EXPECT_EQ(r.extract.code, lha::kErrDamaged) << r.extract.text;
    std::set<std::string> names;
    for (const auto& [path, data] : r.written) names.insert(path);
    EXPECT_EQ(names, c.written) << r.extract.text;
    std::map<std::string, std::string> own = {{"a.lzh", c.a_data}, {"b.txt", b_data},
                                              {"c.txt", c_data}, {"in1.txt", "inner one"},
                                              {"in2.txt", "inner two"}};
    for (const auto& [path, data] : r.written) EXPECT_EQ(data, own[path]) << path;
  }
}

// An end mark ends the archive when nothing readable follows it: padding and
// a program's tail are no damage (t notes them, x says nothing). When an
// archive follows, the mark is damage and its entries are read too. An empty
// file has no end mark and no entries: nothing to read either.
TEST(Damage, WhatFollowsTheEndMark) {
  const std::string one = lha_test::build_lzh({{.name = "one.txt", .data = "1"}});
  const std::string two = lha_test::build_lzh({{.name = "two.txt", .data = "2"}});
  struct Case {
    const char* what;
    std::string bytes;
    int code;
    std::set<std::string> written;
    bool note;  // t notes bytes after the end
  } cases[] = {
      {"nothing", one, lha::kOk, {"one.txt"}, false},
      {"an empty file: an empty archive, as a writer takes it", "", lha::kOk, {}, false},
      {"Ctrl-Z padding", one + std::string(127, '\x1A'), lha::kOk, {"one.txt"}, true},
      {"zero padding", one + std::string(5000, '\0'), lha::kOk, {"one.txt"}, true},
      {"a program's tail", one + damage::garbage(3000), lha::kOk, {"one.txt"}, true},
      {"another archive", one + two, lha::kErrDamaged, {"one.txt", "two.txt"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reading r = read_all(c.bytes);
    EXPECT_EQ(r.list.code, c.code) << r.list.text;
    EXPECT_EQ(r.test.code, c.code) << r.test.text;
    EXPECT_EQ(r.extract.code, c.code) << r.extract.text;
    std::set<std::string> names;
    for (const auto& [path, data] : r.written) names.insert(path);
    EXPECT_EQ(names, c.written);
    EXPECT_EQ(r.test.text.find("after the end of the archive") != std::string::npos, c.note)
        << r.test.text;
    if (c.code == lha::kOk) {
      EXPECT_EQ(r.extract.text.find("end"), std::string::npos) << r.extract.text;
    }
  }
}

// Damage repeated along the whole file: every place is read on from, and
// the work (bytes read from the file, counted by the file, searched and decoded)
// stays a few bytes per byte of the file. A walk that searched the filler
// after every end mark, or read 64 KiB at every damaged place, did hundreds.
TEST(Damage, ChainsReadInLinearWork) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t entries, places;
  } cases[] = {
      {"entries ending early, '-' after the end marks", damage::ends_early_chain(400, '-', 20000),
       395, 394},
      {"a junk byte after every entry", damage::damage_spot_chain(2000), 2000, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lha_fuzz::MemView f(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    lha::Archive a = lha::read_archive(f);
    EXPECT_EQ(a.entries.size(), c.entries);
    EXPECT_EQ(a.damage_places, c.places);
    EXPECT_LE(f.delivered(), 2 * c.bytes.size());
    EXPECT_EQ(f.delivered(), a.work.fetched);
    const uint64_t work = a.work.total();
    EXPECT_LE(work, 8 * c.bytes.size()) << work << " for " << c.bytes.size() << " bytes";
    for (const lha::Damage& d : a.damaged) EXPECT_EQ(d.why.find("stopped"), std::string::npos);
  }
  // Past the places kept, the rest are counted, and the report says so.
  const std::string many = damage::damage_spot_chain(lha::kDamageKept + 5);
  testing_lha::MemFile f(many);
  lha::Archive a = lha::read_archive(f);
  EXPECT_EQ(a.damaged.size(), lha::kDamageKept);
  EXPECT_EQ(a.damage_places, lha::kDamageKept + 5);
  const std::string report = lha::damage_report(a);
  EXPECT_NE(report.find("damage in 5 more places after these\n"), std::string::npos);
  EXPECT_NE(report.find("damage in 1005 places\n"), std::string::npos) << report.substr(report.size() - 200);
}

}  // namespace
