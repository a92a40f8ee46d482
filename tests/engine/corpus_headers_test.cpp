// read_archive against the header dumps kept beside the corpus archives
// (*.headers.txt, one block per entry, "key: value" lines, "--" between
// blocks), and against the manifest's list of what a reference recovers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "lha/archive/archive.h"
#include "lha/sys/fs.h"

namespace {

namespace stdfs = std::filesystem;

std::string corpus_dir() {
  if (const char* env = std::getenv("SORVANE_CORPUS")) return env;
  return SORVANE_CORPUS_DEFAULT;
}

using Block = std::map<std::string, std::string>;

// A line that is not "key: value" continues the value before it: names may
// hold line feeds (regression/badterm.lzh).
std::vector<Block> read_dump(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<Block> blocks(1);
  std::string line, last_key;
  while (std::getline(in, line)) {
    if (line == "--") {
      blocks.emplace_back();
      last_key.clear();
      continue;
    }
    size_t colon = line.find(": ");
    bool is_key = colon != std::string::npos && colon > 0 &&
                  line.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == colon;
    if (is_key) {
      last_key = line.substr(0, colon);
      blocks.back()[last_key] = line.substr(colon + 2);
    } else if (!last_key.empty()) {
      blocks.back()[last_key] += "\n" + line;
    }
  }
  if (blocks.back().empty()) blocks.pop_back();
  return blocks;
}

std::vector<stdfs::path> dumped_archives(const std::string& root) {
  std::vector<stdfs::path> out;
  for (auto& de : stdfs::recursive_directory_iterator(root)) {
    std::string name = de.path().filename().string();
    const std::string suffix = ".headers.txt";
    if (name.size() > suffix.size() && name.ends_with(suffix))
      out.push_back(de.path().parent_path() / name.substr(0, name.size() - suffix.size()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// The last Sunday on or before day d of month m, as a day number.
int64_t sunday_on_or_before(int64_t y, unsigned m, unsigned d) {
  int64_t day = days_from_civil(y, m, d);
  int64_t weekday = ((day % 7) + 11) % 7;  // 1970-01-01 was a Thursday; 0 = Sunday
  return day - weekday;
}

// The dumps were made in the UK (GMT, BST in summer): a DOS wall-clock stamp
// shows as the UTC instant of that wall time there. Summer time runs from
// 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday of
// October (before 1996: the Sunday after the fourth Saturday).
int64_t uk_wall_to_utc(int64_t wall) {
  int64_t year = 1970 + wall / 31556952;
  for (int64_t y : {year - 1, year, year + 1}) {
    int64_t start = sunday_on_or_before(y, 3, 31) * 86400 + 3600;
    int64_t end = (y >= 1996 ? sunday_on_or_before(y, 10, 31) : sunday_on_or_before(y, 10, 29)) *
                      86400 + 3600;
    int64_t utc = wall - 3600;
    if (utc >= start && utc < end) return utc;
  }
  return wall;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

lha::Archive read(const std::string& path) {
  auto f = lha::fs::open_read(path);
  if (!f) throw std::runtime_error("cannot open " + path);
  return lha::read_archive(*f);
}

class CorpusHeaders : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = corpus_dir();
    if (!stdfs::exists(stdfs::path(root_) / "manifest.tsv"))
      GTEST_SKIP() << "corpus not found at " << root_ << " (set SORVANE_CORPUS)";
  }
  std::string root_;
};

TEST_F(CorpusHeaders, EveryDumpedFieldAgrees) {
  auto archives = dumped_archives(root_);
  ASSERT_GT(archives.size(), 100u);
  for (const auto& path : archives) {
    SCOPED_TRACE(path.string());
    auto dump = read_dump(path.string() + ".headers.txt");
    lha::Archive a;
    ASSERT_NO_THROW(a = read(path.string()));
    ASSERT_EQ(a.entries.size(), dump.size());
    for (size_t i = 0; i < dump.size(); ++i) {
      const lha::Entry& e = a.entries[i];
      Block& d = dump[i];
      SCOPED_TRACE("entry " + std::to_string(i) + " " + e.raw_path);
      std::string want = d["path"] + d["filename"];
      while (want.size() > 1 && want.back() == '/') want.pop_back();
      // The dump tool lower-cases all-capital names of DOS-era archives; we
      // keep the stored case.
      if (e.raw_path != want && lower(e.raw_path) == want) want = e.raw_path;
      EXPECT_EQ(e.raw_path, want);
      EXPECT_EQ(e.raw_symlink_target, d["symlink_target"]);
      // A folder stored as "-lh0-" with a trailing '/' is shown as -lhd-.
      // LHARK's variant is stored as -lh7- and shown as -lk7-.
      if ((e.is_dir && d["compress_method"] == "-lhd-") || d["compress_method"] == "-lk7-") {
        EXPECT_EQ(lha::method_name(e.method), d["compress_method"]);
      } else {
        EXPECT_EQ(std::string(e.method_id), d["compress_method"]);
      }
      EXPECT_EQ(e.packed_size, std::stoull(d["compressed_length"]));
      EXPECT_EQ(e.original_size, std::stoull(d["length"]));
      EXPECT_EQ(e.level, std::stoi(d["header_level"]));
      EXPECT_EQ(e.os_id, std::stoi(d["os_type"]));
      EXPECT_EQ(e.crc.value_or(0), std::stoul(d["crc"], nullptr, 16));
      // No timestamp line: the stamp is 0.
      int64_t want_time = d.count("timestamp") ? std::stoll(d["timestamp"]) : 0;
      EXPECT_EQ(e.mtime_is_local ? uk_wall_to_utc(e.mtime) : e.mtime, want_time);
      if (d.count("unix_perms")) {
        EXPECT_EQ(e.unix_mode.value_or(0), std::stoul(d["unix_perms"], nullptr, 8));
      } else {
        EXPECT_FALSE(e.unix_mode.has_value());
      }
      if (d.count("unix_uid")) {
        EXPECT_EQ(e.unix_uid.value_or(0), std::stoul(d["unix_uid"]));
      }
      if (d.count("unix_gid")) {
        EXPECT_EQ(e.unix_gid.value_or(0), std::stoul(d["unix_gid"]));
      }
      if (d.count("win_modification_time")) {
        EXPECT_EQ(e.win_ctime.value_or(0), std::stoull(d["win_creation_time"]));
        EXPECT_EQ(e.win_mtime.value_or(0), std::stoull(d["win_modification_time"]));
        EXPECT_EQ(e.win_atime.value_or(0), std::stoull(d["win_access_time"]));
      }
    }
  }
}

// Every archive of the manifest opens, and every file the reference
// recovered is an entry of ours.
TEST_F(CorpusHeaders, ManifestFilesAreEntries) {
  std::ifstream in(stdfs::path(root_) / "manifest.tsv");
  std::string line;
  std::getline(in, line);  // column names
  std::map<std::string, std::set<std::string>> files;
  while (std::getline(in, line)) {
    std::vector<std::string> col;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) col.push_back(c);
    ASSERT_GE(col.size(), 4u) << line;
    auto& set = files[col[0]];
    if (col[2] == "file") set.insert(col[3]);
  }
  ASSERT_GT(files.size(), 200u);
  for (const auto& [archive, names] : files) {
    SCOPED_TRACE(archive);
    lha::Archive a;
    ASSERT_NO_THROW(a = read(root_ + "/" + archive));
    std::set<std::string> ours;
    for (const auto& e : a.entries) ours.insert(lower(e.raw_path));
    for (const auto& n : names) {
      // The manifest escapes bytes outside printable ASCII as %XX.
      if (n.find('%') != std::string::npos) continue;
      std::string want = lower(n);
      bool found = ours.count(want) > 0;
      // A reference that drops folders from level-0 names keeps only the base.
      for (const auto& o : ours) found = found || o.ends_with("/" + want);
      EXPECT_TRUE(found) << n;
    }
  }
}

}  // namespace
