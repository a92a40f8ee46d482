// "p": the selected entries' decoded bytes, in archive order, on the data
// stream and nothing else there; only problems in the text; a CRC error
// after the entry's bytes; refused where there is no data stream (the DLL).
#include <gtest/gtest.h>

#include "lha/common/result.h"
#include "write_fixture.h"

namespace {

using lha_test::FixtureEntry;
using lha_test::TempDir;
using write_test::q;
namespace sfs = std::filesystem;

class Collect final : public lha::OutStream {
 public:
  void write(const uint8_t* buf, size_t n) override { bytes.append(reinterpret_cast<const char*>(buf), n); }
  std::string bytes;
};

lha::CommandOutput print(const std::string& line, Collect& out) {
  lha::CommandContext ctx;
  ctx.data_out = &out;
  return lha::run_command(line, ctx);
}

TEST(Print, SelectedEntriesInArchiveOrder) {
  TempDir t;
  sfs::path src = t.path() / "src";
  write_test::make_tree(src);
  // Past a few 64 KiB chunks: decoded on the helper thread, streamed.
  lha_test::write_file(src / "big.txt", write_test::wordy_text(900000, 5));
  lha_test::write_file(src / "crlf.txt", "dos\r\nline\r\n\x1a");
  sfs::path arc = t.path() / "arc.lzh";
  ASSERT_EQ(lha_test::run("a -o7 " + q(arc) + " " + q(t.path()) + "/ src").code, 0);
  auto file = [&](const char* n) { return lha_test::read_file(src / n); };
  // Stored in name order: big, crlf, empty, noise, one, sub/deeper/n, text.
  struct Row {
    std::string names;
    int code;
    std::string bytes;
  } rows[] = {
      {"text.txt", lha::kOk, file("text.txt")},
      {"text.txt noise.bin", lha::kOk, file("noise.bin") + file("text.txt")},
      {"*.bin", lha::kOk, file("empty.bin") + file("noise.bin") + file("one.bin")},
      {"big.txt crlf.txt", lha::kOk, file("big.txt") + file("crlf.txt")},
      {"src/sub", lha::kOk, "nested\n"},  // a folder: the files in it
      {"--exact src/sub/deeper/n.txt", lha::kOk, "nested\n"},
      {"", lha::kOk,
       file("big.txt") + file("crlf.txt") + file("noise.bin") + file("one.bin") + "nested\n" + file("text.txt")},
      {"one.bin nothing", lha::kErrNoMatch, "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.names);
    Collect out;
    auto r = print("p " + q(arc) + " " + row.names, out);
    EXPECT_EQ(r.code, row.code) << r.text;
    EXPECT_TRUE(r.text_is_messages);
    EXPECT_EQ(out.bytes.size(), row.bytes.size());
    EXPECT_TRUE(out.bytes == row.bytes);
    EXPECT_EQ(r.text, row.code ? "no entry matches nothing\n" : "");
  }
}

TEST(Print, ACrcErrorComesAfterTheBytes) {
  TempDir t;
  sfs::path arc = t.path() / "arc.lzh";
  lha_test::write_file(arc, lha_test::build_lzh({{.name = "bad.txt", .data = "damaged", .bad_crc = true},
                                                 {.name = "good.txt", .data = "good"}}));
  Collect out;
  auto r = print("p " + q(arc), out);
  EXPECT_EQ(r.code, lha::kErrData);
  EXPECT_EQ(out.bytes, "damagedgood");
  EXPECT_NE(r.text.find("bad.txt"), std::string::npos) << r.text;
  EXPECT_EQ(r.text.find("good.txt"), std::string::npos) << r.text;
}

TEST(Print, RefusedWithoutADataStream) {
  TempDir t;
  sfs::path arc = t.path() / "arc.lzh";
  lha_test::write_file(arc, lha_test::build_lzh({{.name = "a.txt", .data = "a"}}));
  auto r = lha_test::run("p " + q(arc));
  EXPECT_EQ(r.code, lha::kErrUnsupported);
  EXPECT_NE(r.text.find("standard output"), std::string::npos) << r.text;
}

}  // namespace
