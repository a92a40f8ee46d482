// Helpers for the command tests: temporary folders, small hand-built LHA
// archives (stored entries, level 2, so any name or link can be made), a
// snapshot of an extracted tree with SHA-256 digests, and the corpus folder.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lha/commands/command.h"

namespace lha_test {

class Sha256 {
 public:
  Sha256();
  void update(std::string_view data);
  std::string hex();  // finishes; call once

 private:
  std::array<uint32_t, 8> h_;
  uint8_t block_[64];
  size_t fill_ = 0;
  uint64_t length_ = 0;
};
std::string sha256_hex(std::string_view data);

// $SORVANE_CORPUS, else the build's default; "" when neither exists.
std::string corpus_dir();

// UTF-8 text of a path, and back.
std::string u8(const std::filesystem::path& p);
std::filesystem::path from_u8(const std::string& s);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The folder as a base-folder token: UTF-8 with a trailing separator.
  std::string base() const;

 private:
  std::filesystem::path path_;
};

struct FixtureEntry {
  std::string name{};  // stored bytes, '/' between folders
  std::string data{};
  char os = 'U';
  bool dir = false;
  std::string link{};  // symlink target: stored as "name|target"
  uint32_t mode = 0100644;          // a folder's too when it has the folder bits (040000)
  uint32_t mtime = 1262304000;  // 2010-01-01 00:00:00 UTC
  bool bad_crc = false;         // store a wrong data CRC
};

// A level-2 archive of -lh0- / -lhd- entries.
std::string build_lzh(const std::vector<FixtureEntry>& entries);

void write_file(const std::filesystem::path& p, std::string_view data);
std::string read_file(const std::filesystem::path& p);

// run_command with a UTF-8 context and no progress.
lha::CommandOutput run(const std::string& line);

struct TreeItem {
  TreeItem(char k = 'f', uint64_t s = 0, std::string d = "")
      : kind(k), size(s), digest(std::move(d)) {}
  char kind;  // 'f' file, 'd' folder, 'l' symlink
  uint64_t size = 0;
  std::string digest;  // SHA-256 of a file, the target of a link
  bool operator==(const TreeItem&) const = default;
};
// Everything below root, by relative UTF-8 path with '/'.
std::map<std::string, TreeItem> scan_tree(const std::filesystem::path& root);

}  // namespace lha_test
