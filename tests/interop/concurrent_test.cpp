// Writers of one archive at once, as `make -j`, `xargs -P` or two terminals
// start them: each takes the writers' lock before it reads the archive, so
// every command that exits 0 has its change in the final archive, a missing
// archive is made once and then added to, and a reader at the same time
// sees a whole archive, old or new, every time. A wait is said after a
// moment and ends at UNLHA_WAIT with its own status; a holder killed with
// SIGKILL lets the next writer go at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "child_process.h"
#include "lha/common/result.h"
#include "write_fixture.h"

namespace {

using lha_test::TempDir;
using write_test::q;
namespace sfs = std::filesystem;

std::set<std::string> entry_names(const sfs::path& arc) {
  std::set<std::string> out;
  for (const lha::Entry& e : write_test::read(arc).entries) out.insert(e.path);
  return out;
}

std::string err_of(const child_test::Child& c) { return lha_test::read_file(c.err); }

// Whether another process holds a lock on the file (asked, not taken).
bool locked(const sfs::path& p) {
  int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

TEST(ConcurrentWriters, EveryCommandThatSucceedsKeepsItsChange) {
  TempDir t, logs;
  sfs::path arc = t.path() / "arc.lzh", fresh = t.path() / "fresh.lzh";
  // Big enough that each rewrite takes a while: the writers overlap.
  lha_test::write_file(t.path() / "noise.bin", write_test::random_bytes(6u << 20, 3));
  std::string old_names = "";
  for (int i = 0; i < 4; ++i) {
    lha_test::write_file(t.path() / ("g" + std::to_string(i) + ".txt"), "old " + std::to_string(i));
    old_names += " g" + std::to_string(i) + ".txt";
  }
  ASSERT_EQ(lha_test::run("a -z " + q(arc) + " " + t.base() + " noise.bin" + old_names).code, 0);
  std::vector<child_test::Child> writers;
  std::vector<std::string> what;
  const std::vector<std::string> env = {"UNLHA_WAIT=100"};
  for (int i = 0; i < 8; ++i) {
    sfs::path f = t.path() / ("f" + std::to_string(i) + ".txt");
    lha_test::write_file(f, "new " + std::to_string(i));
    writers.push_back(child_test::start({"a", arc.string(), f.string()}, logs.path() / ("a" + std::to_string(i)), env));
    what.push_back("a " + f.filename().string());
    if (i < 4) {
      std::string g = "g" + std::to_string(i) + ".txt";
      writers.push_back(child_test::start({"d", arc.string(), g}, logs.path() / ("d" + std::to_string(i)), env));
      what.push_back("d " + g);
    }
    if (i < 4) {  // four writers on an archive that is not there yet
      sfs::path h = t.path() / ("h" + std::to_string(i) + ".txt");
      lha_test::write_file(h, "fresh " + std::to_string(i));
      writers.push_back(child_test::start({"a", fresh.string(), h.string()}, logs.path() / ("h" + std::to_string(i)), env));
      what.push_back("a fresh " + h.filename().string());
    }
  }
  // A reader meanwhile: every look at the archive finds it whole.
  std::atomic<bool> done{false};
  int reads = 0, bad_reads = 0;
  std::thread reader([&] {
    while (!done) {
      child_test::Child r = child_test::start({"t", "-n", arc.string()}, logs.path() / "t");
      int st = child_test::finish(r);
      ++reads;
      if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) ++bad_reads;
    }
  });
  for (size_t i = 0; i < writers.size(); ++i) {
    int st = child_test::finish(writers[i]);
    ASSERT_NE(st, -1) << what[i] << " still waiting after two minutes";
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << what[i] << ": " << err_of(writers[i]);
  }
  done = true;
  reader.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads";
  std::set<std::string> want = {"noise.bin"};
  for (int i = 0; i < 8; ++i) want.insert("f" + std::to_string(i) + ".txt");
  EXPECT_EQ(entry_names(arc), want);
  EXPECT_EQ(entry_names(fresh), (std::set<std::string>{"h0.txt", "h1.txt", "h2.txt", "h3.txt"}));
  // Nothing left beside them: no temporary archive, no lock file.
  for (const std::string& n : child_test::names_in(t.path()))
    EXPECT_TRUE(n.size() < 4 || n.compare(n.size() - 4, 4, ".txt") == 0 || n == "noise.bin" ||
                n == "arc.lzh" || n == "fresh.lzh")
        << n;
}

// A holder stopped with its lock: the next writer says it waits (unless
// -m2), gives up at UNLHA_WAIT with its own status, the archive untouched.
// The holder killed: the next writer goes at once and the lock file goes.
TEST(ConcurrentWriters, WaitIsToldAndBoundedAndAKilledHolderLetsGo) {
  TempDir t, logs;
  sfs::path arc = t.path() / "arc.lzh", big = t.path() / "big.txt", small = t.path() / "small.txt";
  lha_test::write_file(small, "small\n");
  lha_test::write_file(big, write_test::wordy_text(24u << 20, 5));
  ASSERT_EQ(lha_test::run("a " + q(arc) + " " + q(small)).code, 0);
  const std::string before = lha_test::read_file(arc);
  const sfs::path lock = t.path() / "arc.lzh.unlha-lock";

  child_test::Child holder = child_test::start({"a", "-o7", arc.string(), big.string()}, logs.path() / "holder");
  // Stopped as soon as it has the lock (its file appears as it takes it),
  // long before it could be done.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!sfs::exists(lock) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  for (int tries = 0;; ++tries) {
    ::kill(holder.pid, SIGSTOP);
    int stopped = 0;
    ASSERT_EQ(::waitpid(holder.pid, &stopped, WUNTRACED), holder.pid);
    ASSERT_TRUE(WIFSTOPPED(stopped)) << "the holder ended before it was stopped";
    if (locked(lock)) break;  // not stopped between making the file and locking it
    ASSERT_LT(tries, 100);
    ::kill(holder.pid, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  struct {
    const char* quiet;
    bool told;
  } cases[] = {{"-m1", true}, {"-m2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quiet);
    auto started = std::chrono::steady_clock::now();
    child_test::Child w =
        child_test::start({"a", c.quiet, arc.string(), small.string()}, logs.path() / "w", {"UNLHA_WAIT=0.8"});
    int st = child_test::finish(w, std::chrono::seconds(30));
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), lha::kErrBusy & 0xFF);
    EXPECT_GE(took, std::chrono::milliseconds(800));
    const std::string err = err_of(w);
    EXPECT_EQ(err.find("waiting for another command writing " + arc.string()) != std::string::npos, c.told) << err;
    EXPECT_NE(err.find("UNLHA_WAIT"), std::string::npos) << err;
    EXPECT_EQ(lha_test::read_file(arc), before);
  }

  ::kill(holder.pid, SIGKILL);
  child_test::finish(holder);
  ASSERT_TRUE(sfs::exists(lock));  // left by the killed holder, unlocked
  auto started = std::chrono::steady_clock::now();
  child_test::Child next = child_test::start({"a", arc.string(), small.string()}, logs.path() / "next", {"UNLHA_WAIT=30"});
  int st = child_test::finish(next);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(450));
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << err_of(next);
  EXPECT_EQ(err_of(next).find("waiting"), std::string::npos);
  EXPECT_FALSE(sfs::exists(lock));
  EXPECT_EQ(child_test::names_in(t.path()), (std::set<std::string>{"arc.lzh", "big.txt", "small.txt"}));
}

}  // namespace
