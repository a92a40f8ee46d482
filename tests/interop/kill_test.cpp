// A writer killed for real (SIGKILL, no chance to clean up) while it writes
// a large archive, by each verb that writes one (a u f m c): the archive
// that was there stays byte-identical and every source file is still there,
// whole. Where the new archive is an unnamed file nothing of it is left (a
// named temporary elsewhere may be), only the writers' lock file, which the
// next "a" takes at once and removes. A disk that fills up midway (a file
// size limit on the writer) leaves the same, and no temporary file. Ctrl-C,
// SIGTERM and SIGHUP leave nothing at all, and it ends by the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "lha/archive/archive.h"
#include "lha/common/result.h"
#include "lha/sys/fs.h"
#include "child_process.h"
#include "write_fixture.h"

namespace {

using lha_test::TempDir;
using write_test::q;
namespace sfs = std::filesystem;

std::string big_text(size_t n) {
  static const char* const kWords[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ", "42 "};
  uint32_t x = 7;
  std::string s;
  s.reserve(n + 16);
  while (s.size() < n) {
    x = x * 1664525u + 1013904223u;
    s += kWords[(x >> 16) % 6];
  }
  s.resize(n);
  return s;
}

TEST(KillWhileWriting, ArchiveStaysAsItWas) {
  const std::string unlha = SORVANE_UNLHA;
  TempDir t;
  sfs::path arc = t.path() / "arc.lzh", big = t.path() / "big.txt", small = t.path() / "small.txt";
  sfs::path noise = t.path() / "noise.bin", old = t.path() / "old";
  lha_test::write_file(small, "small\n");
  lha_test::write_file(big, big_text(24u << 20));
  std::string n(48u << 20, '\0');
  uint64_t x = 88172645463325252ull;
  for (char& c : n) x ^= x << 13, x ^= x >> 7, x ^= x << 17, c = static_cast<char>(x >> 29);
  lha_test::write_file(noise, n);
  // Old small entries of the same names, for u and f to replace.
  sfs::create_directories(old);
  for (const char* name : {"big.txt", "noise.bin"}) {
    lha_test::write_file(old / name, "old");
    ASSERT_TRUE(lha::fs::set_mtime(lha_test::u8(old / name), 946684800));  // 2000-01-01
  }
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(small)).code, 0);
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(old) + "/ big.txt noise.bin").code, 0);
  const std::string before = lha_test::read_file(arc);
  const std::string noise_digest = lha_test::sha256_hex(n), big_digest = lha_test::sha256_hex(lha_test::read_file(big));
  n.clear();

  struct Case {
    const char* verb;
    const char* method;
    sfs::path input;
    uint64_t kill_at;  // bytes of temporary archive
  } cases[] = {
      {"a", "-o7", big, 256 << 10},   // while compressing
      {"a", "-z", noise, 8u << 20},   // while storing
      {"a", "-o5", noise, 4u << 20},  // compressing what will not shrink: cut back and stored
      {"u", "-o7", big, 256 << 10},
      {"f", "-z", noise, 8u << 20},
      {"m", "-o5", noise, 4u << 20},
      {"m", "-o7", big, 256 << 10},
      {"c", "-z", noise, 8u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.verb) + " " + c.method + " " + std::to_string(c.kill_at));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::execl(unlha.c_str(), unlha.c_str(), c.verb, c.method, arc.c_str(), c.input.c_str(), nullptr);
      ::_exit(127);
    }
    // Kill it once its new archive has grown past kill_at.
    bool killed = false, unnamed = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (child_test::new_file_size(pid, t.path(), {"arc.lzh", "big.txt", "small.txt", "noise.bin"},
                                    &unnamed) >= c.kill_at) {
        ::kill(pid, SIGKILL);
        killed = true;
        break;
      }
      int st;
      if (::waitpid(pid, &st, WNOHANG) == pid) {
        pid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    ASSERT_TRUE(killed) << "unlha finished before it could be killed";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(lha_test::read_file(arc), before);
    EXPECT_EQ(lha_test::sha256_hex(lha_test::read_file(c.input)), c.input == big ? big_digest : noise_digest);
    if (unnamed) {
      std::set<std::string> left = child_test::names_in(t.path());
      left.erase("arc.lzh.unlha-lock");
      EXPECT_EQ(left, (std::set<std::string>{"arc.lzh", "big.txt", "small.txt", "noise.bin", "old"}));
    }
  }
  // What the killed runs left does not get in the way.
  auto r = lha_test::run("a -z " + q(arc) + " " + q(big));
  ASSERT_EQ(r.code, 0) << r.text;
  auto f = lha::fs::open_read(lha_test::u8(arc));
  EXPECT_EQ(lha::read_archive(*f).entries.size(), 3u);
  EXPECT_FALSE(sfs::exists(t.path() / "arc.lzh.unlha-lock"));
}

// Ctrl-C, SIGTERM, SIGHUP once the new archive is being written: the
// temporary file goes, the lock with it, the archive stays as it was, and
// the process ends by that signal (a shell's status 128 + n).
TEST(InterruptWhileWriting, LeavesNothingAndExitsWithTheSignal) {
  TempDir t;
  sfs::path arc = t.path() / "arc.lzh", big = t.path() / "big.txt", small = t.path() / "small.txt";
  lha_test::write_file(small, "small\n");
  lha_test::write_file(big, big_text(24u << 20));
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(small)).code, 0);
  const std::string before = lha_test::read_file(arc);
  const std::set<std::string> files = {"arc.lzh", "big.txt", "small.txt"};
  TempDir logs;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    child_test::Child c = child_test::start({"a", "-o7", arc.string(), big.string()}, logs.path() / "err.txt");
    ASSERT_GT(c.pid, 0);
    bool sent = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!sent && std::chrono::steady_clock::now() < deadline) {
      if (child_test::new_file_size(c.pid, t.path(), files) >= (128u << 10)) {
        ::kill(c.pid, sig);
        sent = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int status = child_test::finish(c);
    ASSERT_TRUE(sent) << "unlha finished before the signal";
    // Ended by the signal itself once its files are gone: the shell's 128 + n.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(child_test::names_in(t.path()), files);
    EXPECT_EQ(lha_test::read_file(arc), before);
  }
}


TEST(DiskFullWhileWriting, ArchiveAndFilesStayAsTheyWere) {
  const std::string unlha = SORVANE_UNLHA;
  TempDir t;
  sfs::path arc = t.path() / "arc.lzh", noise = t.path() / "noise.bin", old = t.path() / "old";
  std::string n(4u << 20, '\0');
  uint64_t x = 88172645463325252ull;
  for (char& c : n) x ^= x << 13, x ^= x >> 7, x ^= x << 17, c = static_cast<char>(x >> 29);
  lha_test::write_file(noise, n);
  sfs::create_directories(old);
  lha_test::write_file(old / "noise.bin", "old");
  ASSERT_TRUE(lha::fs::set_mtime(lha_test::u8(old / "noise.bin"), 946684800));
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(old) + "/ noise.bin").code, 0);
  const std::string before = lha_test::read_file(arc);
  const std::set<std::string> files = {"arc.lzh", "noise.bin", "old"};
  for (const char* verb : {"a", "u", "f", "m", "c"}) {
    SCOPED_TRACE(verb);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // No file may grow past 1 MiB: the write fails as on a full disk.
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim = {1u << 20, 1u << 20};
      ::setrlimit(RLIMIT_FSIZE, &lim);
      ::execl(unlha.c_str(), unlha.c_str(), verb, "-z", arc.c_str(), noise.c_str(), nullptr);
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), lha::kErrWrite & 0xFF);
    EXPECT_EQ(lha_test::read_file(arc), before);
    EXPECT_TRUE(lha_test::read_file(noise) == n);
    std::set<std::string> left;
    for (const auto& e : sfs::directory_iterator(t.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, files);
  }
}

}  // namespace
