// Helpers for the tests of the write commands (a u f m c, d, s): a source
// tree with the kinds of file that matter to a writer (empty, one byte,
// text, incompressible, nested, an empty folder), quoting for command lines,
// a folder listing to see that no temporary file is left, and Progress sinks
// that count or cancel.
#pragma once
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "command_fixture.h"
#include "lha/archive/archive.h"
#include "lha/commands/command.h"
#include "lha/common/progress.h"

namespace write_test {

namespace sfs = std::filesystem;

inline std::string q(const sfs::path& p) {
  std::string s = "\"";
  s += lha_test::u8(p);
  s += '"';
  return s;
}

inline std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Text that compresses well but does not repeat in long runs.
inline std::string wordy_text(size_t n, unsigned seed) {
  static const char* const kWords[] = {"lorem ", "ipsum ", "archive ", "header ", "level ",
                                       "huffman ", "window ", "\n", "0123 ", "sorvane "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += kWords[rng() % 10];
  s.resize(n);
  return s;
}

// root/{empty.bin, one.bin, text.txt, noise.bin, sub/deeper/n.txt, void/}
inline void make_tree(const sfs::path& root) {
  sfs::create_directories(root / "sub" / "deeper");
  sfs::create_directories(root / "void");
  lha_test::write_file(root / "empty.bin", "");
  lha_test::write_file(root / "one.bin", "x");
  lha_test::write_file(root / "text.txt", wordy_text(40000, 1));
  lha_test::write_file(root / "noise.bin", random_bytes(70000, 2));
  lha_test::write_file(root / "sub" / "deeper" / "n.txt", "nested\n");
}

inline std::set<std::string> names_in(const sfs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : sfs::directory_iterator(dir)) out.insert(lha_test::u8(e.path().filename()));
  return out;
}

inline lha::Archive read(const sfs::path& archive) {
  auto f = lha::fs::open_read(lha_test::u8(archive));
  if (!f) throw lha::Error(lha::kErrOpenArchive, "cannot open " + lha_test::u8(archive));
  return lha::read_archive(*f);
}

// Runs one command straight through its cmd_ function, with a progress sink.
inline int run_with(const std::string& line, lha::Progress* p, std::string* text = nullptr) {
  lha::ParsedCommand c = lha::parse_command(line);
  lha::CommandIo io;
  io.progress = p;
  int code;
  try {
    code = std::string_view("aufmc").find(c.command) != std::string_view::npos ? lha::cmd_add(c, io)
           : c.command == 'd'                                                 ? lha::cmd_delete(c, io)
                                                                              : lha::cmd_sfx(c, io);
  } catch (const lha::Error& e) {  // as run_command does
    code = e.code();
    io.text += e.what() + std::string("\n");
  }
  if (text) *text = io.text;
  return code;
}

// Says yes `allow` times, then cancels; checks the counts as they come.
class CountingProgress final : public lha::Progress {
 public:
  explicit CountingProgress(int allow = -1) : allow_(allow) {}
  bool update(const std::string&, uint64_t done, uint64_t total) override {
    ++calls;
    if (done < last_done || done > total) monotonic = false;
    last_done = done;
    last_total = total;
    return allow_ < 0 || calls <= allow_;
  }
  int calls = 0;
  bool monotonic = true;
  uint64_t last_done = 0, last_total = 0;

 private:
  int allow_;
};

}  // namespace write_test
