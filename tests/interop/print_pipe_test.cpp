// "unlha p" through a real pipe: stdout carries the entries' bytes and
// nothing else, whatever they hold (CR, LF, ^Z, NUL, any byte value; an
// entry of several MiB streams through); messages go to stderr; a CRC error
// shows after the bytes as a non-zero exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "peers.h"
#include "write_fixture.h"

namespace {

using lha_test::TempDir;
using write_test::q;
namespace sfs = std::filesystem;

struct Piped {
  int status = -1;
  std::string out, err;
};

Piped unlha_p(const std::string& args, const sfs::path& err_file) {
  Piped r;
  std::string cmd = interop::quote(SORVANE_UNLHA) + " p " + args + " 2>" + interop::quote(err_file);
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 65536> buf;
  while (size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) r.out.append(buf.data(), n);
  int st = ::pclose(pipe);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = lha_test::read_file(err_file);
  return r;
}

TEST(PrintPiped, BytesOnStdoutMessagesOnStderr) {
  TempDir t;
  std::string every_byte;
  for (int i = 0; i < 4096; ++i) every_byte += static_cast<char>(i * 7 + (i >> 8));
  lha_test::write_file(t.path() / "text.txt", "line one\nline two\r\n\x1a");
  lha_test::write_file(t.path() / "bytes.bin", every_byte);
  lha_test::write_file(t.path() / "big.txt", write_test::wordy_text(6u << 20, 9));
  sfs::path arc = t.path() / "arc.lzh", err = t.path() / "err.txt";
  auto a = lha_test::run("a -o6 " + q(arc) + " " + q(t.path()) + "/ text.txt bytes.bin big.txt");
  ASSERT_EQ(a.code, 0) << a.text;
  auto file = [&](const char* n) { return lha_test::read_file(t.path() / n); };

  struct Row {
    std::string names;
    int status;
    std::string out;
    bool messages;
  } rows[] = {
      {"text.txt", 0, file("text.txt"), false},
      {"bytes.bin text.txt", 0, file("text.txt") + file("bytes.bin"), false},  // archive order
      {"big.txt", 0, file("big.txt"), false},
      {"text.txt none.txt", lha::kErrNoMatch & 0xFF, file("text.txt"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.names);
    Piped r = unlha_p(q(arc) + " " + row.names, err);
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_EQ(r.out.size(), row.out.size());
    EXPECT_TRUE(r.out == row.out);
    EXPECT_EQ(!r.err.empty(), row.messages) << r.err;
  }

  sfs::path bad = t.path() / "bad.lzh";
  lha_test::write_file(bad, lha_test::build_lzh({{.name = "bad.txt", .data = "damaged", .bad_crc = true}}));
  Piped r = unlha_p(q(bad), err);
  EXPECT_EQ(r.status, lha::kErrData & 0xFF);
  EXPECT_EQ(r.out, "damaged");
  EXPECT_NE(r.err.find("CRC"), std::string::npos) << r.err;
}

}  // namespace
