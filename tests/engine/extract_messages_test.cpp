// What x and e say: each line names the file written (and the stored name
// when that differs), "created:" only for a folder the run made, and every
// failure names the place on disk and the system's reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "lha/common/result.h"
#include "lha/format/safepath.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using lha_test::FixtureEntry;
using lha_test::TempDir;
namespace sfs = std::filesystem;

// The base as the command names it, then rel with the system's separator.
std::string written(const std::string& base, std::string rel) {
  if (lha::kWindowsPathRules)
    for (char& c : rel)
      if (c == '/') c = '\\';
  return base + rel;
}

struct Fixture {
  TempDir t;
  std::string arc;
  explicit Fixture(const std::vector<FixtureEntry>& entries) {
    arc = lha_test::u8(t.path() / "a.lzh");
    lha_test::write_file(t.path() / "a.lzh", lha_test::build_lzh(entries));
  }
  std::string base(const std::string& sub) { return lha_test::u8(t.path() / sub) + "/"; }
  lha::CommandOutput run(const std::string& cmd, const std::string& sub) {
    return lha_test::run(cmd + " \"" + arc + "\" \"" + base(sub) + "\"");
  }
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ExtractMessages, SayWhatWasWrittenWhere) {
  FixtureEntry notes{.name = "notes"};
  notes.dir = true;
  Fixture f({notes,
             {.name = "notes/note1.txt", .data = "1"},
             {.name = "/abs/x", .data = "x"},
             {.name = "CON", .data = "c"}});
  const std::string out = f.base("out");
  lha::CommandOutput first = f.run("x", "out");
  EXPECT_EQ(first.code, lha::kOk) << first.text;
  const std::string con = lha::kWindowsPathRules ? "_CON (stored as CON)" : "CON";
  EXPECT_EQ(first.text, "created: " + out + "\n" +                      // the base folder
                            "created: " + written(out, "notes") + "\n" +  //
                            "extracted: " + written(out, "notes/note1.txt") + "\n" +
                            "extracted: " + written(out, "abs/x") + " (stored as /abs/x)\n" +
                            "extracted: " + out + con + "\n")
      << first.text;
  // Again: every folder is there already, so none is "created".
  lha::CommandOutput second = f.run("x", "out");
  EXPECT_EQ(second.code, lha::kOk);
  EXPECT_FALSE(has(second.text, "created:")) << second.text;
  EXPECT_TRUE(has(second.text, "extracted: " + written(out, "notes/note1.txt") + "\n"));
  // e writes the file into the base itself, and says so.
  lha::CommandOutput flat = f.run("e", "flat");
  EXPECT_TRUE(has(flat.text, "extracted: " + f.base("flat") + "note1.txt\n")) << flat.text;
}

TEST(ExtractMessages, FailuresNameThePlaceAndTheReason) {
  const std::string long_name(300, 'p');
  Fixture f({{.name = "notes/note1.txt", .data = "1"}, {.name = long_name + "/f", .data = "f"}});
  sfs::create_directories(f.t.path() / "out");
  lha_test::write_file(f.t.path() / "out" / "notes", "a file");
  const std::string out = f.base("out");
  lha::CommandOutput r = f.run("x", "out");
  EXPECT_EQ(r.code, lha::kErrWrite);
  EXPECT_TRUE(has(r.text, "cannot write (a file is in the way: " + out + "notes): notes/note1.txt\n"))
      << r.text;
  // The system refuses a 300-byte name: its own words, in parentheses.
  const std::string made = "cannot create the folder " + out + long_name + " (";
  size_t at = r.text.find(made);
  ASSERT_NE(at, std::string::npos) << r.text;
  EXPECT_NE(r.text.compare(at + made.size(), 3, "): "), 0) << r.text;  // a reason is there
  EXPECT_TRUE(has(r.text, "): " + long_name + "/f\n")) << r.text;
}

#ifndef _WIN32
// Permissions do not stop the superuser: these run for everyone else.
TEST(ExtractMessages, AReadOnlyFolderAndAnUnreadableInput) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  Fixture f({{.name = "a.txt", .data = "a"}, {.name = "notes/note1.txt", .data = "1"}});
  sfs::create_directories(f.t.path() / "ro");
  ::chmod(lha_test::u8(f.t.path() / "ro").c_str(), 0555);
  const std::string ro = f.base("ro");
  lha::CommandOutput r = f.run("x", "ro");
  EXPECT_EQ(r.code, lha::kErrWrite);
  const std::string denied = " (" + std::string(std::strerror(EACCES)) + "): ";
  EXPECT_TRUE(has(r.text, "cannot create a file in " + ro + denied + "a.txt\n")) << r.text;
  EXPECT_TRUE(has(r.text, "cannot create the folder " + ro + "notes" + denied + "notes/note1.txt\n"))
      << r.text;
  ::chmod(lha_test::u8(f.t.path() / "ro").c_str(), 0755);

  const std::string secret = lha_test::u8(f.t.path() / "secret.txt");
  lha_test::write_file(f.t.path() / "secret.txt", "s");
  ::chmod(secret.c_str(), 0);
  lha::CommandOutput add =
      lha_test::run("a \"" + lha_test::u8(f.t.path() / "new.lzh") + "\" \"" + secret + "\"");
  EXPECT_EQ(add.code, lha::kErrReadInput);
  EXPECT_TRUE(has(add.text, secret + " (" + std::strerror(EACCES) + ")")) << add.text;
}
#endif

}  // namespace
