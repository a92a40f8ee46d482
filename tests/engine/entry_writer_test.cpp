// EntryWriter: the bytes are those write_file_entry writes file by file,
// whatever the number of threads (on Linux the test runs pinned to one core
// too); a file too large to read ahead, one that grew past that since it was
// seen, an empty one and an incompressible one among many small ones; and a
// file that cannot be read fails at its own turn, after those before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lha/archive/entry_writer.h"
#include "lha/common/result.h"
#include "mem_file.h"
#include "write_fixture.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace {

using lha_test::TempDir;
using lha_test::u8;

// "f12.txt" (built without operator+ on temporaries, which GCC 12's
// -Wrestrict misreads).
std::string file_name(int i) {
  std::string s = "f";
  s += std::to_string(i);
  s += ".txt";
  return s;
}

lha::Entry entry_named(const std::string& name) {
  lha::Entry e;
  e.os_id = 'U';
  e.path = name;
  e.mtime = 1262304000;
  e.mtime_is_local = false;
  e.dos_attr = 0x20;
  e.unix_mode = 0100644;
  return e;
}

// Runs f on all the cores the test may use and, on Linux, on one alone.
template <class F>
void on_one_core_and_all(F f) {
  f("all cores");
#ifdef __linux__
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) return;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  f("one core");
  sched_setaffinity(0, sizeof all, &all);
#endif
}

TEST(EntryWriter, WritesWhatWriteFileEntryWritesWhateverTheThreads) {
  TempDir t;
  std::vector<lha::FileToWrite> files;
  std::vector<std::string> names;
  auto add = [&](const std::string& name, const std::string& data, uint64_t seen) {
    lha_test::write_file(t.path() / name, data);
    files.push_back({u8(t.path() / name), seen});
    names.push_back(name);
  };
  for (int i = 0; i < 300; ++i) {
    const std::string name = file_name(i);
    if (i == 40) add("empty", "", 0);
    if (i == 41) add("noise.bin", write_test::random_bytes(5000, 7), 5000);
    if (i == 120) add("large.txt", write_test::wordy_text(1300000, 5), 1300000);
    if (i == 121) add("grew.txt", write_test::wordy_text(1100000, 6), 100);  // small when seen
    const std::string data = write_test::wordy_text(20 + (i * 7919) % 4000, static_cast<unsigned>(i));
    add(name, data, data.size());
  }
  struct Options {
    const char* name;
    lha::EntryWriteOptions o;
  } options[] = {
      {"-lh5- default, level 2", {lha::Method::kLh5, lha::Level::kDefault, 2, lha::Charset::kUtf8}},
      {"-lh7- fast, level 1", {lha::Method::kLh7, lha::Level::kFast, 1, lha::Charset::kUtf8}},
      {"stored, level 0", {lha::Method::kLh0, lha::Level::kDefault, 0, lha::Charset::kUtf8}},
  };
  for (const Options& opt : options) {
    SCOPED_TRACE(opt.name);
    testing_lha::MemFile want;
    lha::ProgressMeter pm(nullptr, 0);
    for (size_t i = 0; i < files.size(); ++i)
      lha::write_file_entry(want, entry_named(names[i]), files[i].source, files[i].source, opt.o, pm);
    on_one_core_and_all([&](const char* cores) {
      SCOPED_TRACE(cores);
      testing_lha::MemFile got;
      lha::EntryWriter w(opt.o, files);
      for (const std::string& name : names) {
        lha::Entry e = w.write(got, entry_named(name), pm);
        EXPECT_EQ(e.data_offset + e.packed_size, got.tell());
      }
      EXPECT_TRUE(got.bytes() == want.bytes());
    });
  }
}

TEST(EntryWriter, AFileThatCannotBeReadFailsAtItsTurn) {
  TempDir t;
  std::vector<lha::FileToWrite> files;
  for (int i = 0; i < 200; ++i) {
    const std::string name = file_name(i);
    if (i != 150) lha_test::write_file(t.path() / name, write_test::wordy_text(3000, i));
    files.push_back({u8(t.path() / name), 3000});
  }
  on_one_core_and_all([&](const char* cores) {
    SCOPED_TRACE(cores);
    testing_lha::MemFile out;
    lha::ProgressMeter pm(nullptr, 0);
    lha::EntryWriter w({}, files);
    for (int i = 0; i < 150; ++i) w.write(out, entry_named(file_name(i)), pm);
    try {
      w.write(out, entry_named("f150.txt"), pm);
      ADD_FAILURE() << "no error";
    } catch (const lha::Error& e) {
      EXPECT_EQ(e.code(), lha::kErrReadInput);
      EXPECT_NE(std::string(e.what()).find("f150.txt"), std::string::npos) << e.what();
    }
  });  // and the workers, still reading ahead, stop with the writer
}

}  // namespace
