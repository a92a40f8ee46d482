// fs:: against the real file system, in a fresh temporary folder; the names
// are Japanese UTF-8 where it matters, which the Windows build must pass to
// the wide functions intact.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "lha/common/result.h"
#include "lha/sys/fs.h"
#include "lha/sys/write_lock.h"
#include "lha/sys/write_platform.h"

namespace {

namespace fs = lha::fs;

// Clears a folder's contents before the folder itself. A symlink to a folder counts as a leaf: the
// link goes, and what it points to is not listed or touched.
void remove_tree(const std::string& path) {
  lha::FileInfo info = fs::stat(path);
  if (info.is_dir && !info.is_symlink)
    for (const auto& name : fs::list_dir(path)) remove_tree(path + "/" + name);
  fs::remove(path);
}

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // No doubled separator: past MAX_PATH the \\?\ form takes the path as it is.
    std::string tmp = std::filesystem::temp_directory_path().string();
    while (tmp.size() > 1 && (tmp.back() == '/' || tmp.back() == '\\')) tmp.pop_back();
    dir_ = tmp + "/sorvane_fs_" + std::to_string(stamp) + "_" + std::to_string(counter++);
    ASSERT_TRUE(fs::make_dirs(dir_));
  }
  void TearDown() override { remove_tree(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Goes through create_new, so each name can be written only once per test. The ASSERT leaves
  // just this helper, not the calling test.
  static void write_file(const std::string& p, const std::string& text) {
    auto f = fs::create_new(p);
    ASSERT_TRUE(f) << p;
    f->write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    f->flush();
  }
  // Returns a marker text when the file can't be opened, so that a failed open is not mistaken for
  // an empty file. The string is cut to the bytes really read, which makes a short read visible.
  static std::string read_file(const std::string& p) {
    auto f = fs::open_read(p);
    if (!f) return "<cannot open>";
    std::string s(static_cast<size_t>(f->size()), '\0');
    size_t n = f->read(reinterpret_cast<uint8_t*>(s.data()), s.size());
    s.resize(n);
    return s;
  }

  std::string dir_;
};

TEST_F(FsTest, CreateNewIsExclusive) {
  std::string p = path("日本語.txt");
  write_file(p, "first");
  EXPECT_EQ(fs::create_new(p), nullptr);
  // The refused second create must not have emptied the file.
  EXPECT_EQ(read_file(p), "first");
  EXPECT_EQ(fs::open_read(path("missing")), nullptr);
  EXPECT_EQ(fs::open_update(path("missing")), nullptr);
  EXPECT_EQ(fs::open_read(dir_), nullptr);  // a folder is no file
}

TEST_F(FsTest, RenameReplacesTheTarget) {
  write_file(path("new"), "new text");
  write_file(path("目標"), "old");
  ASSERT_TRUE(fs::rename_replace(path("new"), path("目標")));
  EXPECT_EQ(read_file(path("目標")), "new text");
  EXPECT_FALSE(fs::stat(path("new")).exists);
}

TEST_F(FsTest, MakeDirsAndStat) {
  std::string deep = path("フォルダ/sub/さらに");
  ASSERT_TRUE(fs::make_dirs(deep));
  EXPECT_TRUE(fs::make_dirs(deep));  // already there
  EXPECT_TRUE(fs::stat(deep).is_dir);
  write_file(deep + "/f.bin", "12345");
  lha::FileInfo info = fs::stat(deep + "/f.bin");
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.is_dir);
  EXPECT_EQ(info.size, 5u);
  EXPECT_FALSE(fs::make_dirs(deep + "/f.bin"));  // a file stands in the way
  EXPECT_FALSE(fs::stat(path("nothing")).exists);
}

TEST_F(FsTest, SetMtimeRoundTrip) {
  write_file(path("f"), "x");
  ASSERT_TRUE(fs::make_dirs(path("d")));
  // The last value is above 2147483647, so a time squeezed into signed 32 bits would come back
  // wrong. Nothing is created inside "d" after its stamp is set, as that would move the folder's
  // time again.
  for (int64_t t : {int64_t{315532800}, int64_t{1234567890}, int64_t{4102444800}}) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(fs::set_mtime(path("f"), t));
    EXPECT_EQ(fs::stat(path("f")).mtime, t);
    ASSERT_TRUE(fs::set_mtime(path("d"), t));
    EXPECT_EQ(fs::stat(path("d")).mtime, t);
  }
  EXPECT_FALSE(fs::set_mtime(path("missing"), 1));
}

TEST_F(FsTest, ListDirIsSorted) {
  for (const char* name : {"b", "日本語.txt", "a", "C", "ｶﾅ"}) write_file(path(name), name);
  ASSERT_TRUE(fs::make_dirs(path("sub")));
  // The order is that of the UTF-8 bytes: "C" (0x43) comes before "a" (0x61), and the Japanese
  // names, which start with 0xE6 and 0xEF, come last. The folder is sorted in among the files.
  std::vector<std::string> want = {"C", "a", "b", "sub", "日本語.txt", "ｶﾅ"};
  EXPECT_EQ(fs::list_dir(dir_), want);
  EXPECT_TRUE(fs::list_dir(path("missing")).empty());
}

TEST_F(FsTest, RemoveFilesAndFolders) {
  write_file(path("f"), "x");
  ASSERT_TRUE(fs::set_dos_attr(path("f"), 0x01));  // read-only on Windows
  ASSERT_TRUE(fs::make_dirs(path("d")));
  EXPECT_TRUE(fs::remove(path("f")));
  EXPECT_TRUE(fs::remove(path("d")));
  EXPECT_FALSE(fs::remove(path("f")));
  EXPECT_TRUE(fs::list_dir(dir_).empty());
}

// Past MAX_PATH on Windows only the \\?\ form reaches a file: the writers'
// lock and the write side's looks at a path take it as fs:: does, or a deep
// archive's writer would go unlocked and could add the archive to itself.
TEST_F(FsTest, WritersLockAndIdentityPastThePathLimit) {
  std::string deep = dir_;
  for (int i = 0; i < 5; ++i) deep += "/" + std::string(60, char('a' + i));
  ASSERT_TRUE(fs::make_dirs(deep));
  const std::string archive = deep + "/a.lzh";
  write_file(archive, "x");
  EXPECT_TRUE(lha::same_file(archive, archive));
  EXPECT_TRUE(lha::file_stamp(archive, true));
  std::unique_ptr<lha::WriteLock> held, other;
  ASSERT_EQ(lha::try_write_lock(archive, &held), lha::LockTry::kTaken);
  EXPECT_TRUE(fs::stat(lha::write_lock_path(archive)).exists);
  EXPECT_EQ(lha::try_write_lock(archive, &other), lha::LockTry::kBusy);
  held.reset();
  EXPECT_FALSE(fs::stat(lha::write_lock_path(archive)).exists);
  EXPECT_EQ(lha::try_write_lock(archive, &other), lha::LockTry::kTaken);
}

// Reads and writes through the buffers in every order: positions, sizes,
// truncation and a write larger than a buffer.
TEST_F(FsTest, FileReadWriteSeek) {
  std::string p = path("data");
  std::string big(200000, '\0');
  // The pattern repeats only every 256 bytes, so data read from a slightly wrong offset doesn't
  // match; big[5] is 35, for example.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  {
    auto f = fs::create_new(p);
    ASSERT_TRUE(f);
    f->write(reinterpret_cast<const uint8_t*>(big.data()), 10);
    // The first 10 bytes may still be buffered when the remaining 199990 arrive; both tell and
    // size must count them all.
    f->write(reinterpret_cast<const uint8_t*>(big.data()) + 10, big.size() - 10);
    EXPECT_EQ(f->tell(), big.size());
    EXPECT_EQ(f->size(), big.size());
    f->seek(5);
    uint8_t b[3];
    ASSERT_EQ(f->read(b, 3), 3u);
    EXPECT_EQ(b[0], static_cast<uint8_t>(big[5]));
    f->seek(0);
    f->write(reinterpret_cast<const uint8_t*>("XY"), 2);  // overwrite after a read
    // Cuts the file while the two new bytes may still be in the buffer. No flush follows, so the
    // reopened file shows whether "XY" got there once the handle was gone.
    f->truncate(100);
    EXPECT_EQ(f->size(), 100u);
  }
  auto f = fs::open_update(p);
  ASSERT_TRUE(f);
  std::string s(200, '\0');
  // Asks for 200 bytes of a 100-byte file: a short count is the normal answer at the end, not an
  // error.
  ASSERT_EQ(f->read(reinterpret_cast<uint8_t*>(s.data()), s.size()), 100u);
  s.resize(100);
  EXPECT_EQ(s.substr(0, 2), "XY");
  EXPECT_EQ(s.substr(2), big.substr(2, 98));
  uint8_t b;
  EXPECT_EQ(f->read(&b, 1), 0u);  // at the end
  f->seek(98);
  f->write(reinterpret_cast<const uint8_t*>("end!"), 4);  // grows the file
  // Needed because read_file opens the file a second time while f is still open. Writing 4 bytes
  // at 98 replaces two and adds two, hence 102.
  f->flush();
  EXPECT_EQ(f->size(), 102u);
  EXPECT_EQ(read_file(p).substr(98), "end!");
}

TEST(FsLocalTime, OffsetIsPlausible) {
  for (int64_t t : {int64_t{0}, int64_t{1700000000}}) {
    int64_t off = fs::local_utc_offset(t);
    // The real offset depends on the machine's time zone, so only its range and its step can be
    // tested. The remainder is 0 for negative offsets too: -12600 is -14 * 900.
    EXPECT_LE(off < 0 ? -off : off, 14 * 3600);
    EXPECT_EQ(off % 900, 0);  // zones are whole quarter hours
  }
}

#ifndef _WIN32
TEST_F(FsTest, SymlinksAreNotFollowedUnlessAsked) {
  write_file(path("target"), "abc");
  // The target is a relative name, resolved from the link's own folder and not from the working
  // directory.
  ASSERT_TRUE(fs::make_symlink("target", path("link")));
  EXPECT_TRUE(fs::stat(path("link")).is_symlink);
  EXPECT_EQ(fs::stat(path("link"), true).size, 3u);
  EXPECT_TRUE(fs::set_mtime(path("link"), 1000));  // the link's own time
  // The target was written moments ago, so it could show 1000 only if set_mtime had gone through
  // the link.
  EXPECT_NE(fs::stat(path("target")).mtime, 1000);
}
#endif

}  // namespace
