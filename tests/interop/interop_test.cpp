// Archives we write, listed and extracted by the other LHA programs: every
// method and header level, with empty, one-byte, incompressible, long
// (over 4 MiB) and long-repetitive files, folders and Japanese names. What
// they extract must be byte-identical to what went in.
//
// Names: the native build writes UTF-8 under OS id 'U', which lhasa, 7zz and
// bsdtar on Linux all turn back into the same names. jlha cannot: it takes
// names for Latin-1, or with its "y" option for Shift-JIS, never UTF-8, so
// for it a Japanese-named file is found by its contents. Archives that hold
// Shift-JIS under 'M' (what the Windows builds write) are read with the
// peers' Shift-JIS options (NamesInShiftJis).
#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "../engine/write_fixture.h"
#include "lha/archive/archive.h"
#include "lha/format/text.h"
#include "lha/sys/fs.h"
#include "peers.h"

namespace {

using lha_test::TempDir;
using lha_test::TreeItem;
using Tree = std::map<std::string, TreeItem>;
namespace sfs = std::filesystem;

std::string wordy_text(size_t n, unsigned seed) {
  static const char* const kWords[] = {"lorem ", "ipsum ", "archive ", "header ", "level ", "huffman ",
                                       "window ", "\n", "0123 ", "sorvane ", "日本語 "};
  uint32_t x = seed * 2654435761u + 1;
  std::string s;
  while (s.size() < n) {
    x = x * 1664525u + 1013904223u;
    s += kWords[(x >> 16) % 11];
  }
  s.resize(n);
  return s;
}

std::string noise(size_t n) {
  std::string s(n, '\0');
  uint64_t x = 88172645463325252ull;
  for (char& c : s) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

const std::string kJapanese = "日本語/表計算.txt";  // 表 ends in 0x5C in Shift-JIS

// jlha loses the end of some long runs of one byte (299,999 zeros come back
// as 299,777), in archives of its own making too; lhasa, 7zz and bsdtar get
// them right. Such a file is compared with those three only.
const std::set<std::string> kJlhaShortOnLongRuns = {"src/zeros.bin"};

bool ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

class Interop : public ::testing::TestWithParam<std::tuple<std::string, int>> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    sfs::path src = dir_->path() / "src";
    sfs::create_directories(src / "sub" / "deeper");
    sfs::create_directories(src / "void");
    sfs::create_directories(src / lha_test::from_u8("日本語"));
    lha_test::write_file(src / "empty.bin", "");
    lha_test::write_file(src / "one.bin", "\x7f");
    lha_test::write_file(src / "text.txt", wordy_text(40000, 1));
    lha_test::write_file(src / "noise.bin", noise(70000));
    lha_test::write_file(src / "big.txt", wordy_text(4500000, 2));
    lha_test::write_file(src / "zeros.bin", std::string(299999, '\0'));
    lha_test::write_file(src / "sub" / "deeper" / "n.txt", "nested\n");
    lha_test::write_file(src / lha_test::from_u8(kJapanese), "日本語の中身\n");
    want_ = new Tree(lha_test::scan_tree(dir_->path()));
  }
  static void TearDownTestSuite() {
    delete want_;
    delete dir_;
  }
  static TempDir* dir_;
  static Tree* want_;
};
TempDir* Interop::dir_ = nullptr;
Tree* Interop::want_ = nullptr;

// What a peer extracted against what went in; jlha finds non-ASCII names by content.
void compare(const std::string& peer, const Tree& want, const Tree& got) {
  std::set<std::string> seen;
  for (const auto& [path, item] : want) {
    SCOPED_TRACE(path);
    if (peer == "jlha" && !ascii(path)) {
      if (item.kind != 'f') continue;
      bool found = false;
      for (const auto& [p, g] : got)
        if (g == item) found = true, seen.insert(p);
      EXPECT_TRUE(found);
      continue;
    }
    auto it = got.find(path);
    if (it == got.end()) {
      ADD_FAILURE() << "missing";
      continue;
    }
    seen.insert(path);
    if (item == it->second) continue;
    if (peer == "jlha" && kJlhaShortOnLongRuns.count(path) && it->second.size < item.size) {
      std::cout << "known jlha fault: " << path << " came back with " << it->second.size << " of "
                << item.size << " bytes\n";
      continue;
    }
    ADD_FAILURE() << "differs: " << it->second.size << " bytes, want " << item.size;
  }
  for (const auto& [p, g] : got)
    if (!seen.count(p) && g.kind == 'f') {
      ADD_FAILURE() << "extra file " << p;
    }
}

TEST_P(Interop, PeersListAndExtractWhatWeWrote) {
  auto [method, level] = GetParam();
  sfs::path arc = dir_->path() / ("a" + method + std::to_string(level) + ".lzh");
  auto add = lha_test::run("a " + method + " -h" + std::to_string(level) + " \"" + lha_test::u8(arc) +
                           "\" \"" + lha_test::u8(dir_->path() / "src") + "\"");
  ASSERT_EQ(add.code, 0) << add.text;

  Tree want;  // the entries of the archive: src/...
  for (const auto& [p, item] : *want_)
    if (p.rfind("src", 0) == 0) want[p] = item;

  // Our own reader first.
  {
    sfs::path out = dir_->path() / ("ours" + method + std::to_string(level));
    auto x = lha_test::run("x \"" + lha_test::u8(arc) + "\" \"" + lha_test::u8(out) + "/\"");
    EXPECT_EQ(x.code, 0) << x.text;
    compare("ours", want, lha_test::scan_tree(out));
  }
  for (const interop::Peer& peer : interop::peers()) {
    SCOPED_TRACE(peer.name);
    if (!peer.available()) {
      std::cout << peer.name << " is not installed: not checked\n";
      continue;
    }
    interop::Run l = interop::list(peer, arc);
    EXPECT_EQ(l.status, 0) << l.text;
    for (const auto& [p, item] : want) {
      // lhasa lists non-ASCII bytes as '?'; jlha cannot decode UTF-8.
      if (item.kind == 'f' && ((peer.name != "jlha" && peer.name != "lhasa") || ascii(p))) {
        EXPECT_NE(l.text.find(p.substr(4)), std::string::npos) << p << " not listed:\n" << l.text;
      }
    }
    sfs::path out = dir_->path() / (peer.name + method + std::to_string(level));
    interop::Run x = interop::extract(peer, arc, out);
    EXPECT_EQ(x.status, 0) << x.text;
    compare(peer.name, want, lha_test::scan_tree(out));
    sfs::remove_all(out);
  }
}

INSTANTIATE_TEST_SUITE_P(MethodsAndLevels, Interop,
                         ::testing::Combine(::testing::Values("-z", "-o5", "-o6", "-o7"),
                                            ::testing::Values(0, 1, 2)),
                         [](const auto& param_info) {
                           std::string m = std::get<0>(param_info.param).substr(1);
                           return m + "_h" + std::to_string(std::get<1>(param_info.param));
                         });

// Archives as c, u, f and m leave them, one after the other (each copies
// what it keeps and writes what changed, at its own method and level),
// extracted by lhasa, 7zz and bsdtar.
TEST(InteropVerbs, PeersExtractWhatCUFMWrote) {
  TempDir t;
  sfs::path src = t.path() / "src", extra = t.path() / "extra", arc = t.path() / "arc.lzh";
  sfs::create_directories(src / "sub");
  sfs::create_directories(extra);
  lha_test::write_file(src / "a.txt", wordy_text(30000, 3));
  lha_test::write_file(src / "b.bin", noise(20000));
  lha_test::write_file(src / "sub" / "c.txt", wordy_text(9000, 4));
  lha_test::write_file(extra / "e.txt", wordy_text(7000, 5));
  auto later = [](const sfs::path& p) {
    ASSERT_TRUE(lha::fs::set_mtime(lha_test::u8(p), lha::fs::stat(lha_test::u8(p)).mtime + 100));
  };
  auto step = [&](const std::string& line, const Tree& want) {
    SCOPED_TRACE(line);
    auto r = lha_test::run(line + " " + write_test::q(arc) + " " + write_test::q(t.path()) + "/ src extra");
    ASSERT_EQ(r.code, 0) << r.text;
    for (const interop::Peer& peer : interop::peers()) {
      if (peer.name == "jlha" || !peer.available()) continue;
      SCOPED_TRACE(peer.name);
      sfs::path out = t.path() / ("x-" + peer.name);
      sfs::remove_all(out);
      interop::Run x = interop::extract(peer, arc, out);
      EXPECT_EQ(x.status, 0) << x.text;
      compare(peer.name, want, lha_test::scan_tree(out));
    }
  };
  auto inputs = [&] {
    Tree want;
    for (const auto& [p, item] : lha_test::scan_tree(t.path()))
      if (p.rfind("src", 0) == 0 || p.rfind("extra", 0) == 0) want[p] = item;
    return want;
  };
  step("c -o7", inputs());
  lha_test::write_file(src / "a.txt", wordy_text(31000, 6));
  later(src / "a.txt");
  lha_test::write_file(src / "d.txt", "new\n");
  step("u -h1", inputs());
  lha_test::write_file(src / "sub" / "c.txt", wordy_text(8000, 7));
  later(src / "sub" / "c.txt");
  step("f -o6 -h0", inputs());
  const Tree all = inputs();
  step("m -o5", all);
  EXPECT_FALSE(sfs::exists(src));
  EXPECT_FALSE(sfs::exists(extra));
}

// An archive of Shift-JIS names under 'M', as the Windows builds write them
// (here: adding to a DOS archive keeps its charset). jlha and bsdtar decode
// Shift-JIS when told to; lhasa and 7zz write the stored bytes as they are.
TEST(InteropNames, NamesInShiftJis) {
  TempDir t;
  const std::string name = "データ.txt";  // no 0x5C byte in Shift-JIS: 7zz splits names there
  sfs::path arc = t.path() / "dos.lzh";
  lha_test::write_file(arc, lha_test::build_lzh({{.name = "README.TXT", .data = "r", .os = 'M'}}));
  lha_test::write_file(t.path() / lha_test::from_u8(name), "sjis\n");
  auto add = lha_test::run("a \"" + lha_test::u8(arc) + "\" \"" + lha_test::u8(t.path() / lha_test::from_u8(name)) + "\"");
  ASSERT_EQ(add.code, 0) << add.text;
  const std::string sjis = lha::from_utf8(name, lha::Charset::kCp932);
  for (const interop::Peer& peer : interop::peers(true)) {
    SCOPED_TRACE(peer.name);
    if (!peer.available()) continue;
    sfs::path out = t.path() / peer.name;
    interop::Run x = interop::extract(peer, arc, out);
    EXPECT_EQ(x.status, 0) << x.text;
    bool decodes = peer.name == "jlha" || peer.name == "bsdtar";
    sfs::path want = out / (decodes ? lha_test::from_u8(name) : sfs::path(sjis));
    EXPECT_EQ(lha_test::read_file(want), "sjis\n") << lha_test::u8(want);
  }
}

// Links as `a` writes them, at every level, read back by lhasa and bsdtar:
// each shape (up and out of its folder, down into one, absolute, inside a
// folder, at the top), with every entry after them present. They are stored
// as the classic Unix archiver stores them ("d/alink|../x" split at its last
// '/'); with "alink|../x" in the name field lhasa stopped at the first link
// of a level-1 archive and cleaned "../x" into ".._x" at level 2. Level 0
// keeps no mode: a link there is a level-1 entry, never an empty file.
TEST(InteropLinks, PeersReadEveryLinkShapeAtEveryLevel) {
  TempDir t;
  const sfs::path tree = t.path() / "tree";
  sfs::create_directories(tree / "d");
  sfs::create_directories(tree / "zz");
  lha_test::write_file(tree / "x", "x\n");
  lha_test::write_file(tree / "d" / "y", "y\n");
  sfs::create_symlink("../x", tree / "d" / "alink");        // up, in a folder
  sfs::create_symlink("d/y", tree / "down");                // down, at the top
  sfs::create_symlink("x", tree / "top");                   // at the top
  sfs::create_symlink("/nonexistent/abs", tree / "d" / "abs");  // absolute
  sfs::create_symlink("../d/y", tree / "d" / "zz_back");    // up and down again
  sfs::create_symlink("d/", tree / "dirlink");              // to a folder: an empty name field
  lha_test::write_file(tree / "zlast.txt", "last\n");
  lha_test::write_file(tree / "zz" / "last.txt", "deep\n");
  const Tree want = lha_test::scan_tree(tree);
  ASSERT_EQ(want.at("d/alink"), TreeItem('l', 0, "../x"));

  for (int level : {0, 1, 2}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const sfs::path arc = t.path() / ("links" + std::to_string(level) + ".lzh");
    auto add = lha_test::run("a -h" + std::to_string(level) + " " + write_test::q(arc) + " " +
                             write_test::q(tree) + "/ .");
    ASSERT_EQ(add.code, 0) << add.text;
    lha::Archive a = write_test::read(arc);
    for (const lha::Entry& e : a.entries) {
      if (!e.symlink_target.empty()) {
        EXPECT_EQ(e.level, level == 0 ? 1 : level) << e.path;
      }
    }

    // Ours: every link but the absolute one, which extraction refuses.
    {
      sfs::path out = t.path() / ("ours" + std::to_string(level));
      auto x = lha_test::run("x " + write_test::q(arc) + " " + write_test::q(out) + "/");
      EXPECT_EQ(x.code, lha::kErrUnsafePath) << x.text;
      Tree mine = want;
      mine.erase("d/abs");
      EXPECT_EQ(lha_test::scan_tree(out), mine);
    }
    for (const interop::Peer& peer : interop::peers()) {
      if (peer.name != "lhasa" && peer.name != "bsdtar") continue;
      SCOPED_TRACE(peer.name);
      if (!peer.available()) {
        std::cout << peer.name << " is not installed: not checked\n";
        continue;
      }
      sfs::path out = t.path() / (peer.name + std::to_string(level));
      interop::Run x = interop::extract(peer, arc, out);
      EXPECT_EQ(x.status, 0) << x.text;
      EXPECT_EQ(lha_test::scan_tree(out), want) << x.text;
    }
  }
}

}  // namespace
