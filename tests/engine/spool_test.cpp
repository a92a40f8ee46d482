// An archive that is not a regular file, read through the spool (spool.h):
// the progress sees the bytes as they come and can cancel, the copy lives
// in $TMPDIR and leaves nothing there, and a copy that cannot be made is an
// error, never an empty archive. POSIX: the stream is a FIFO.
#ifndef _WIN32
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "command_fixture.h"
#include "lha/commands/command.h"
#include "lha/common/result.h"
#include "stream_feed.h"

namespace {

using lha_test::TempDir;
namespace sfs = std::filesystem;

class Counting final : public lha::Progress {
 public:
  explicit Counting(bool cancel) : cancel_(cancel) {}
  bool update(const std::string& name, uint64_t done, uint64_t) override {
    if (name.find("reading") != std::string::npos) last_read = done;
    return !cancel_;
  }
  static inline uint64_t last_read = 0;

 private:
  bool cancel_;
};

// `command` on the archive bytes fed through a FIFO (the "@" in it), with
// TMPDIR at `tmp`.
lha::CommandOutput through_fifo(const sfs::path& dir, const std::string& bytes,
                                const std::string& command, const sfs::path& tmp, bool cancel) {
  sfs::path fifo = dir / "fifo";
  sfs::remove(fifo);
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened without blocking, again and again, until the command opens the
  // FIFO or has ended without doing so.
  std::atomic<bool> ended{false};
  std::thread writer([&] { lha_test::feed_stream(-1, fifo, bytes, ended); });
  std::string old = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  lha::CommandContext ctx;
  ctx.make_progress = [cancel] { return std::make_unique<Counting>(cancel); };
  std::string line = command;
  line.replace(line.find('@'), 1, fifo.string());
  lha::CommandOutput out = lha::run_command(line, ctx);
  if (old.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", old.c_str(), 1);
  ended = true;
  writer.join();
  return out;
}

TEST(Spool, StreamArchivesAreCopiedAndLeaveNothing) {
  std::signal(SIGPIPE, SIG_IGN);
  TempDir t;
  const std::string big(3 << 20, 'x');
  const std::string arc = lha_test::build_lzh({{.name = "a.txt", .data = "aaa\n"},
                                               {.name = "big.bin", .data = big}});
  sfs::path tmp = t.path() / "tmp";
  sfs::create_directories(tmp);

  lha::CommandOutput r = through_fifo(t.path(), arc, "t @", tmp, false);
  EXPECT_EQ(r.code, lha::kOk) << r.text;
  EXPECT_NE(r.text.find("2 tested, 0 with errors"), std::string::npos) << r.text;
  EXPECT_EQ(Counting::last_read, arc.size());  // the progress counted the bytes read
  EXPECT_TRUE(sfs::is_empty(tmp));             // the copy had no name

  const std::string x = "x @ " + (t.path() / "out").string() + "/";
  r = through_fifo(t.path(), arc, x, tmp, true);  // Cancel while it is read
  EXPECT_EQ(r.code, lha::kErrCancelled) << r.text;
  EXPECT_TRUE(sfs::is_empty(tmp));
  EXPECT_FALSE(sfs::exists(t.path() / "out"));
  r = through_fifo(t.path(), arc, x, tmp, false);
  EXPECT_EQ(r.code, lha::kOk) << r.text;
  EXPECT_EQ(lha_test::read_file(t.path() / "out" / "big.bin"), big);

  // No room for the copy: an error that says where, not an empty archive.
  r = through_fifo(t.path(), arc, "l @", t.path() / "missing", false);
  EXPECT_EQ(r.code, lha::kErrWrite) << r.text;
  EXPECT_NE(r.text.find("cannot create a temporary file in " + (t.path() / "missing").string()),
            std::string::npos)
      << r.text;
}

}  // namespace
#endif
