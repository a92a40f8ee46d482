// Damage done to one entry of a good archive, the way old files get damaged,
// and what reading the result must give: which entries come back (each only
// with its own bytes), where the first damage is reported, and the result
// codes of l, t and x. The engine tests apply it to archives of our own
// writer, the interop tests to archives jlha wrote.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "lha/archive/archive.h"
#include "lha/common/result.h"
#include "mem_file.h"

namespace damage {

namespace sfs = std::filesystem;

enum class Kind {
  kHeaderBit,      // one bit of a header's time stamp flipped: checksum or CRC fails
  kHeaderZeroed,   // the first 24 bytes of a header zeroed: it reads as an end mark
  kMethodJunk,     // the method id overwritten with junk
  kHeaderCut,      // the header cut out, its data left
  kGarbageBefore,  // 300 bytes of garbage inserted before the header
  kDataBit,        // one bit of the entry's data flipped
  kCutInData,      // the file cut in the middle of the entry's data
  kPackedSize,     // the packed size overwritten: checksum or CRC fails
  kBytesLost,      // bytes of the entry's data lost: the next header comes early
};

inline const char* kind_name(Kind k) {
  switch (k) {
    case Kind::kHeaderBit: return "a header bit flipped";
    case Kind::kHeaderZeroed: return "24 bytes of a header zeroed";
    case Kind::kMethodJunk: return "the method id overwritten";
    case Kind::kHeaderCut: return "a header cut out";
    case Kind::kGarbageBefore: return "300 bytes inserted before a header";
    case Kind::kDataBit: return "a data bit flipped";
    case Kind::kCutInData: return "the file cut inside the data";
    case Kind::kPackedSize: return "the packed size overwritten";
    case Kind::kBytesLost: return "data bytes lost";
  }
  return "?";
}

inline const Kind kKinds[] = {Kind::kHeaderBit,     Kind::kHeaderZeroed, Kind::kMethodJunk,
                              Kind::kHeaderCut,     Kind::kGarbageBefore, Kind::kDataBit,
                              Kind::kCutInData,     Kind::kPackedSize,   Kind::kBytesLost};

struct Layout {
  std::vector<uint64_t> header, data, packed;
};

inline Layout layout_of(const std::string& bytes) {
  testing_lha::MemFile f(bytes);
  lha::Archive a = lha::read_archive(f);
  Layout l;
  for (const lha::Entry& e : a.entries) {
    l.header.push_back(e.header_offset);
    l.data.push_back(e.data_offset);
    l.packed.push_back(e.packed_size);
  }
  return l;
}

struct Damaged {
  std::string bytes;
  std::set<size_t> intact;        // entries that must come back
  bool structural = true;         // the walk must report damage
  uint64_t at = 0, to = 0;        // the first damage reported: [at, to)
};

// Garbage with no header in it: no '-' byte, so no method id.
inline std::string garbage(size_t n) {
  std::string g(n, '\0');
  uint32_t x = 12345;
  for (char& c : g) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>((x >> 16) & 0xFF);
    if (c == '-') c = 'x';
  }
  g[0] = 'G';  // no program begins so
  return g;
}

inline Damaged apply(Kind kind, const std::string& archive, const Layout& l, size_t k) {
  const size_t n = l.header.size();
  const uint64_t h = l.header[k], d = l.data[k];
  const uint64_t end = archive.size();
  Damaged out{archive, {}, true, h, k + 1 < n ? l.header[k + 1] : end};
  for (size_t i = 0; i < n; ++i)
    if (i != k) out.intact.insert(i);
  std::string& b = out.bytes;
  switch (kind) {
    case Kind::kHeaderBit: b[h + 16] ^= 0x01; break;
    case Kind::kHeaderZeroed: std::fill(b.begin() + h, b.begin() + h + 24, '\0'); break;
    case Kind::kMethodJunk:
      for (int i = 0; i < 5; ++i) b[h + 2 + i] = "\x07\x93Q\xE1\x04"[i];
      break;
    case Kind::kPackedSize: b[h + 9] ^= 0x40; break;
    case Kind::kHeaderCut:
      b.erase(h, d - h);
      out.to -= d - h;
      break;
    case Kind::kGarbageBefore:
      b.insert(h, garbage(300));
      out.intact.insert(k);
      out.to = h + 300;
      break;
    case Kind::kDataBit:
      b[d + l.packed[k] / 2] ^= 0x10;
      out.structural = false;
      break;
    case Kind::kBytesLost: {
      const uint64_t lost = std::min<uint64_t>(100, l.packed[k] / 2);
      b.erase(d + l.packed[k] / 4, lost);
      out.to -= lost;
      break;
    }
    case Kind::kCutInData:
      b.resize(d + l.packed[k] / 2);
      for (size_t i = k + 1; i < n; ++i) out.intact.erase(i);
      out.to = b.size();
      break;
  }
  // The last entry's header gone, nothing follows but the end mark: the
  // damage runs to the end of the file.
  if (k + 1 == n && kind != Kind::kGarbageBefore && kind != Kind::kCutInData) out.to = b.size();
  return out;
}

inline std::string q(const sfs::path& p) {
  std::string s = "\"";
  s += lha_test::u8(p);
  s += '"';
  return s;
}

// Reads d with l, t and x (into a fresh folder) and checks it against the
// files the archive was made of (stored name -> bytes, in archive order).
inline void check(const Damaged& d, const std::vector<std::pair<std::string, std::string>>& files) {
  lha_test::TempDir t;
  const sfs::path arc = t.path() / "damaged.lzh", out = t.path() / "out";
  lha_test::write_file(arc, d.bytes);
  const int want = d.structural ? lha::kErrDamaged : lha::kOk;

  testing_lha::MemFile mem(d.bytes);
  lha::Archive a;
  try {
    a = lha::read_archive(mem);
  } catch (const lha::Error& e) {
    ADD_FAILURE() << "read_archive: " << e.what();
    return;
  }
  EXPECT_EQ(a.damage, want);
  if (d.structural) {
    ASSERT_FALSE(a.damaged.empty());
    EXPECT_EQ(a.damaged[0].offset, d.at);
    EXPECT_EQ(a.damaged[0].offset + a.damaged[0].length, d.to);
  }

  // The listing keeps its layout: the report comes after the totals line,
  // which counts the entries read.
  lha::CommandOutput l = lha_test::run("l -x1 " + q(arc));
  EXPECT_EQ(l.code, want) << l.text;
  size_t totals = l.text.find(" files  ");
  if (totals == std::string::npos) totals = l.text.find(" file   ");
  ASSERT_NE(totals, std::string::npos) << l.text;
  EXPECT_EQ(std::stoul(l.text.substr(totals - 4, 4)), a.entries.size()) << l.text;
  const size_t report = l.text.find("damage at offset");
  EXPECT_EQ(report != std::string::npos, d.structural) << l.text;
  if (report != std::string::npos) {
    EXPECT_GT(report, totals);
  }

  lha::CommandOutput test = lha_test::run("t " + q(arc));
  EXPECT_EQ(test.code, d.structural ? lha::kErrDamaged : lha::kErrData) << test.text;

  lha::CommandOutput x = lha_test::run("x " + q(arc) + " " + q(out) + "/");
  EXPECT_EQ(x.code, d.structural ? lha::kErrDamaged : lha::kErrData) << x.text;
  std::map<std::string, std::string> written;
  if (sfs::exists(out))
    for (const auto& [path, item] : lha_test::scan_tree(out))
      if (item.kind == 'f') written[path] = lha_test::read_file(out / lha_test::from_u8(path));
  for (size_t i : d.intact) {
    auto it = written.find(files[i].first);
    EXPECT_TRUE(it != written.end())
        << "entry " << i << " (" << files[i].first << ") not recovered\n" << x.text;
  }
  // Nothing but the archive's own files, each with its own bytes.
  std::map<std::string, std::string> original(files.begin(), files.end());
  for (const auto& [path, bytes] : written) {
    auto it = original.find(path);
    EXPECT_TRUE(it != original.end() && it->second == bytes) << path << " written with wrong bytes";
  }
}

}  // namespace damage
