// The native self-extractor through the peers. The archive sits right after
// the program's first page (sfx_frame.h), where lhasa and jlha find it; 7zz
// opens an ELF program as a format of its own, so it is told the type
// (-tlzh); bsdtar takes only MS-DOS/Windows programs ("MZ") for
// self-extractors, so it is not asked. The Windows self-extractor is checked
// by windows_archives.sh in the Windows build.
#include <gtest/gtest.h>

#include <iostream>

#include "command_fixture.h"
#include "peers.h"

namespace {

using lha_test::TempDir;
namespace sfs = std::filesystem;

TEST(InteropSfx, NativeSelfExtractorIsAnArchiveToo) {
  TempDir t;
  sfs::path src = t.path() / "src";
  sfs::create_directories(src / "sub");
  lha_test::write_file(src / "a.txt", std::string(20000, 'a') + "end\n");
  lha_test::write_file(src / "sub" / "b.bin", std::string("\0\1\2\3", 4));
  sfs::path arc = t.path() / "arc.lzh";
  ASSERT_EQ(lha_test::run("a \"" + lha_test::u8(arc) + "\" \"" + lha_test::u8(src) + "\"").code, 0);
  auto s = lha_test::run("s \"" + lha_test::u8(arc) + "\" \"" + lha_test::u8(t.path()) + "/\"");
  ASSERT_EQ(s.code, 0) << s.text;
  sfs::path exe = t.path() / "arc";  // a Linux program: no .exe
  auto want = lha_test::scan_tree(src);
  for (interop::Peer peer : interop::peers()) {
    SCOPED_TRACE(peer.name);
    if (peer.name == "bsdtar") continue;
    if (!peer.available()) {
      std::cout << peer.name << " is not installed: not checked\n";
      continue;
    }
    if (peer.name == "7zz") peer.extract = "7zz x -tlzh -y -o{O} {A}";
    sfs::path out = t.path() / peer.name;
    interop::Run x = interop::extract(peer, exe, out);
    EXPECT_EQ(x.status, 0) << x.text;
    EXPECT_EQ(lha_test::scan_tree(out / "src"), want);
  }
  // And the program itself, into a folder of our choosing.
  interop::Run run = interop::shell(interop::quote(exe) + " -d " + interop::quote(t.path() / "self"));
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_EQ(lha_test::scan_tree(t.path() / "self" / "src"), want);
}

}  // namespace
