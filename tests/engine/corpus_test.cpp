// Conformance: every corpus archive extracted with "x" into an empty folder
// must give exactly the tree the manifest records (paths, kinds, sizes,
// SHA-256, link targets), and nothing the reference refused to write.
// Where our rules are deliberately stricter than the reference, or the
// reference itself got an archive wrong, the expected outcome is spelt out
// in kOverrides below.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "command_fixture.h"
#include "lha/common/result.h"
#include "lha/format/safepath.h"

namespace {

using lha_test::TreeItem;
using Tree = std::map<std::string, TreeItem>;

constexpr const char* kAnyDigest = "*";
const std::string kGpl2 = "8177f97513213526df2cf6184d8ff986c675afb514d4e68a404010521b880643";
const std::string kSixBytes = "b81c5fd8c33901fa9d65e88d01fac74be043c7055eb5247d5d1663c3c46d4985";
const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct Override {
  std::string archive;
  int code;  // the exact result expected
  Tree tree;
  bool test_only = false;  // run "t" instead: the archive unpacks to gigabytes
};

// Why each differs from the manifest:
//  - dotdot, symlink2/3, h?_symlink3: a ".." path, a link leading out of the
//    folder (and the file stored under it), an absolute link target: refused,
//    where the reference wrote stripped names or left placeholders.
//  - badterm: control characters in a name become '_'.
//  - truncated: the data is cut short; the reference left a partial file,
//    we leave none, and call the archive damaged.
//  - lhark04d lh7/lh7_long, lh2_222 easubdir: the reference decodes them
//    wrongly or fails; every CRC must check here. easubdir's "subdir" is a
//    folder entry carrying OS/2 extended attributes.
//  - h2_huge: 4.5 GiB of zeros (a 64-bit size); the reference kept only the
//    low 32 bits of the size. Tested, not written.
//  - lh0_dirs_bug: the reference stops after two of its five entries.
const std::vector<Override>& overrides() {
  static const std::vector<Override> v = {
      {"regression/dotdot.lzh", lha::kErrUnsafePath, {}},
      {"regression/symlink2.lzh", lha::kErrUnsafePath, {}},
      {"regression/symlink3.lzh", lha::kErrUnsafePath, {}},
      {"lha_unix114i/h1_symlink3.lzh", lha::kErrUnsafePath, {}},
      {"lha_unix114i/h2_symlink3.lzh", lha::kErrUnsafePath, {}},
      {"regression/badterm.lzh",
       lha::kOk,
       {{"tmp", {'d'}}, {"tmp/_]2;malicious__", {'f', 0, kEmpty}}}},
      {"regression/truncated.lzh", lha::kErrDamaged, {}},
      {"lhark04d/lh7.lzh", lha::kOk, {{"GPL-2", {'f', 18092, kGpl2}}}},
      {"lhark04d/lh7_long.lzh", lha::kOk, {{"LONG.TXT", {'f', 399527, kAnyDigest}}}},
      {"lh2_222/easubdir.lzh",
       lha::kOk,
       {{"subdir", {'d'}},
        {"subdir/subdir2", {'d'}},
        {"subdir/subdir2/hello.txt", {'f', 14, kAnyDigest}},
        {"Apply-Ea.Cmd", {'f', 486, kAnyDigest}}}},
      {"morphos_lha_2717/h2_huge.lzh", lha::kOk, {}, true},
      {"lha_amiga_122/lh0_dirs_bug.lzh",
       lha::kOk,
       {{"MainDir", {'d'}},
        {"MainDir/00_File.txt", {'f', 6, kSixBytes}},
        {"MainDir/01_Dir", {'d'}},
        {"MainDir/01_Dir/File01.txt", {'f', 6, kSixBytes}},
        {"MainDir/02_EmptyDir", {'d'}},
        {"MainDir/03_Dir", {'d'}},
        {"MainDir/03_Dir/File01.txt", {'f', 6, kSixBytes}},
        {"MainDir/04_File.txt", {'f', 6, kSixBytes}}}},
  };
  return v;
}

std::string percent_decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct Expected {
  bool reference_ok = true;  // the reference exited with 0
  Tree tree;
};

std::map<std::string, Expected> read_manifest(const std::string& corpus) {
  std::ifstream f(lha_test::from_u8(corpus + "/manifest.tsv"));
  std::map<std::string, Expected> out;
  std::string line;
  std::getline(f, line);  // column names
  while (std::getline(f, line)) {
    std::vector<std::string> col;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) col.push_back(c);
    if (col.size() < 6) continue;
    Expected& e = out[col[0]];
    e.reference_ok = col[1] == "0";
    char kind = col[2] == "dir" ? 'd' : col[2] == "symlink" ? 'l' : 'f';
    TreeItem item{kind, kind == 'f' ? std::stoull(col[4]) : 0, kind == 'd' ? "" : col[5]};
    e.tree[percent_decode(col[3])] = item;
  }
  return out;
}

bool same_tree(const Tree& want, const Tree& got) {
  if (want.size() != got.size()) return false;
  for (const auto& [path, w] : want) {
    auto it = got.find(path);
    if (it == got.end()) return false;
    const TreeItem& g = it->second;
    if (w.kind != g.kind || w.size != g.size) return false;
    if (w.digest != kAnyDigest && w.digest != g.digest) return false;
  }
  return true;
}

std::string describe(const Tree& t) {
  std::string s;
  for (const auto& [p, i] : t)
    s += "  " + std::string(1, i.kind) + " " + p + " " + std::to_string(i.size) + " " +
         i.digest.substr(0, 12) + "\n";
  return s;
}

TEST(Corpus, EveryArchiveExtractsLikeTheManifest) {
  std::string corpus = lha_test::corpus_dir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not found (set SORVANE_CORPUS)";
  auto manifest = read_manifest(corpus);
  ASSERT_FALSE(manifest.empty());
  std::map<std::string, const Override*> special;
  for (const Override& o : overrides()) special[o.archive] = &o;

  size_t conform = 0, skipped = 0;
  std::vector<std::string> failures;
  for (auto& [archive, expected] : manifest) {
    lha_test::TempDir dir;
    auto it = special.find(archive);
    bool test_only = it != special.end() && it->second->test_only;
#ifdef __SANITIZE_ADDRESS__
    // Gigabytes through an instrumented decoder take minutes; the plain
    // builds cover it.
    if (test_only) {
      ++skipped;
      continue;
    }
#endif
    lha::CommandOutput out = lha_test::run((test_only ? "t \"" : "x \"") + corpus + "/" + archive +
                                           "\" \"" + dir.base() + "\"");
    Tree got = lha_test::scan_tree(dir.path());
    Tree want = expected.tree;
    bool code_ok;
    if (it != special.end()) {
      want = it->second->tree;
      code_ok = out.code == it->second->code;
    } else {
      code_ok = expected.reference_ok ? (out.code & 0x8000) == 0 : out.code != 0;
    }
#ifdef _WIN32
    // Windows gets no symbolic links and names made safe for it; its names
    // compare without case (and keep the stored case, where the reference
    // wrote DOS names in lower case).
    auto fold = [](std::string s) {
      for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return s;
    };
    Tree want_w, got_w;
    for (const auto& [path, item] : want)
      if (item.kind != 'l') want_w[fold(*lha::safe_relative_path(path, true, nullptr))] = item;
    for (const auto& [path, item] : got) got_w[fold(path)] = item;
    want = want_w;
    got = got_w;
#endif
    if (code_ok && same_tree(want, got)) {
      ++conform;
    } else {
      failures.push_back(archive + ": code " + std::to_string(out.code) + "\n want:\n" +
                         describe(want) + " got:\n" + describe(got) + " output:\n" + out.text);
    }
  }
  std::printf("%zu/%zu archives conform", conform, manifest.size());
  if (skipped) std::printf("; %zu too large for this build, skipped", skipped);
  std::printf("\n");
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
