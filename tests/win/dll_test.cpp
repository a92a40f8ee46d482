// UnLHA.dll through LoadLibrary and GetProcAddress, the way Sorvane reaches
// it: CP932 command lines (Japanese paths included), a fixed output area that
// may be too small, result codes.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "lha/common/result.h"
#include "lha/sys/write_lock.h"

namespace {

using UnLhaFn = int(WINAPI*)(const char*, char*, DWORD);
using CursorFn = int(WINAPI*)(int);
using NeededFn = DWORD(WINAPI*)();
using TargetsFn = DWORD(WINAPI*)(const char*, wchar_t*, DWORD);

std::wstring widen(const std::string& s, UINT cp) {
  int n = MultiByteToWideChar(cp, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(cp, 0, s.data(), int(s.size()), w.data(), n);
  return w;
}

std::string narrow(const std::wstring& w, UINT cp) {
  int n = WideCharToMultiByte(cp, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(cp, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::string cp932(const std::string& utf8) { return narrow(widen(utf8, CP_UTF8), 932); }

// The build gives the DLL's Unix path; Wine sees the Unix root as Z:.
std::wstring dll_path() {
  std::string p = UNLHA_DLL;
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return widen(p, CP_UTF8);
}

// This process's progress window, if it shows one: ctest runs the tests of
// this program side by side, each with windows of its own.
HWND own_progress_window() {
  struct Find {
    DWORD pid;
    HWND found;
  } f{GetCurrentProcessId(), nullptr};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Find*>(p);
        DWORD pid = 0;
        wchar_t cls[64];
        GetWindowThreadProcessId(w, &pid);
        if (pid != f->pid || !GetClassNameW(w, cls, 64) || wcscmp(cls, L"SorvaneUnLhaProgress") != 0)
          return TRUE;
        f->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

class Dll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryW(dll_path().c_str());
    ASSERT_NE(module_, nullptr) << "cannot load " << UNLHA_DLL;
    unlha_ = reinterpret_cast<UnLhaFn>(reinterpret_cast<void*>(GetProcAddress(module_, "UnLha")));
    cursor_ = reinterpret_cast<CursorFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "UnLhaSetCursorMode")));
    needed_ = reinterpret_cast<NeededFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "UnLhaOutputNeeded")));
  }
  static void TearDownTestSuite() { FreeLibrary(module_); }

  void SetUp() override {
    ASSERT_NE(unlha_, nullptr);
    // A folder and an archive with Japanese names: 日本語\書類.lzh holding
    // 日本.txt and LONGFILENAME.TXT (names stored in CP932).
    folder_ = lha_test::u8(tmp_.path()) + "/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
    std::filesystem::create_directories(lha_test::from_u8(folder_));
    archive_ = folder_ + "/\xE6\x9B\xB8\xE9\xA1\x9E.lzh";
    lha_test::write_file(
        lha_test::from_u8(archive_),
        lha_test::build_lzh(
            {{.name = "\x93\xFA\x96\x7B.txt", .data = "nihon\n", .os = 'M'},
             {.name = "LONGFILENAME.TXT", .data = std::string(5000, 'L'), .os = 'M'}}));
  }

  // One call with an area of `size` bytes (plus guard bytes that must stay).
  int call(const std::string& utf8_line, size_t size, std::string* text = nullptr) {
    std::vector<char> area(size + 16, '#');
    int code = unlha_(cp932(utf8_line).c_str(), size ? area.data() : nullptr, DWORD(size));
    for (size_t i = size; i < area.size(); ++i) EXPECT_EQ(area[i], '#') << "overrun at " << i;
    if (size) {
      EXPECT_NE(std::memchr(area.data(), 0, size), nullptr) << "no NUL";
      if (text) *text = area.data();
    }
    return code;
  }

  static HMODULE module_;
  static UnLhaFn unlha_;
  static CursorFn cursor_;
  static NeededFn needed_;
  lha_test::TempDir tmp_;
  std::string folder_, archive_;
};

HMODULE Dll::module_;
UnLhaFn Dll::unlha_;
CursorFn Dll::cursor_;
NeededFn Dll::needed_;

TEST_F(Dll, ExportsAndCursorMode) {
  ASSERT_NE(cursor_, nullptr);
  ASSERT_NE(needed_, nullptr);
  EXPECT_EQ(cursor_(1), 0);
  EXPECT_EQ(cursor_(0), 1);
}

TEST_F(Dll, ListingInCp932AndACutArea) {
  std::string text;
  ASSERT_EQ(call("l " + archive_ + " -x1", 20000, &text), lha::kOk) << text;
  EXPECT_NE(text.find("\n\x93\xFA\x96\x7B.txt\n"), std::string::npos) << text;
  DWORD full = needed_();
  EXPECT_EQ(full, text.size() + 1);

  std::string cut;
  EXPECT_EQ(call("l " + archive_ + " -x1", 50, &cut), lha::kErrOutputCut);
  EXPECT_EQ(cut, text.substr(0, cut.size()));
  EXPECT_LE(cut.size(), 49u);
  EXPECT_GE(cut.size(), 48u);  // cut only to keep a double-byte character whole
  EXPECT_EQ(needed_(), full);

  // No area: nothing written, nothing missed (adding at start-up passes 0).
  EXPECT_EQ(call("l " + archive_, 0), lha::kOk);
  EXPECT_EQ(call("l " + archive_, 1, &cut), lha::kErrOutputCut);
  EXPECT_EQ(cut, "");
}

// The program lists into its fixed area and, when that cuts the text, again
// with the room UnLhaOutputNeeded gives: that second call is served from
// the first one's listing, but only while it is the same command line and
// the archive has not changed.
TEST_F(Dll, RetryAfterACutListsAgainOnlyWhenTheArchiveChanged) {
  const std::string line = "l " + archive_ + " -x1";
  std::string whole, text;
  ASSERT_EQ(call(line, 20000, &whole), lha::kOk);
  ASSERT_EQ(call(line, 50), lha::kErrOutputCut);
  ASSERT_EQ(call(line, needed_(), &text), lha::kOk);
  EXPECT_EQ(text, whole);
  ASSERT_EQ(call(line, 0), lha::kOk);  // asking for the room first works the same
  ASSERT_EQ(call(line, needed_(), &text), lha::kOk);
  EXPECT_EQ(text, whole);

  // Rewritten in between, to the same size: listed anew.
  ASSERT_EQ(call(line, 50), lha::kErrOutputCut);
  lha_test::write_file(
      lha_test::from_u8(archive_),
      lha_test::build_lzh(
          {{.name = "\x93\xFA\x96\x7B.txt", .data = "nihon\n", .os = 'M'},
           {.name = "LONGFILENAMX.TXT", .data = std::string(5000, 'L'), .os = 'M'}}));
  ASSERT_EQ(call(line, 20000, &text), lha::kOk);
  EXPECT_EQ(text.size(), whole.size());
  EXPECT_NE(text.find("LONGFILENAMX.TXT"), std::string::npos) << text;

  // Another command line after the cut runs itself.
  ASSERT_EQ(call(line, 50), lha::kErrOutputCut);
  ASSERT_EQ(call("v " + archive_, 20000, &text), lha::kOk);
  EXPECT_NE(text.find("MS-DOS"), std::string::npos) << text;
}

// Rewritten in place to the same size, and its creation and last-write times
// put back: the cut listing is not served again (its check and the kept
// archive's compare one stamp, which has the change time).
TEST_F(Dll, CutListingIsListedAnewAfterARewriteThatPutTheTimesBack) {
  const std::string line = "l " + archive_ + " -x1";
  const std::wstring path = widen(archive_, CP_UTF8);
  FILETIME created, written;
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  GetFileTime(h, &created, nullptr, &written);
  CloseHandle(h);
  ASSERT_EQ(call(line, 50), lha::kErrOutputCut);
  Sleep(30);  // past the file system's clock step
  lha_test::write_file(lha_test::from_u8(archive_),
                       lha_test::build_lzh({{.name = "\x93\xFA\x96\x7B.txt", .data = "nihon\n", .os = 'M'},
                                            {.name = "LONGFILENAMX.TXT", .data = std::string(5000, 'L'), .os = 'M'}}));
  h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetFileTime(h, &created, nullptr, &written);
  CloseHandle(h);
  std::string text;
  ASSERT_EQ(call(line, needed_(), &text), lha::kOk);
  EXPECT_NE(text.find("LONGFILENAMX.TXT"), std::string::npos) << text;
}

// A writer waits while another holds the archive's lock: bounded by
// UNLHA_WAIT with its own code, ended by the progress window's Cancel, and
// once it has the lock it reads the archive the holder put in place, not
// the headers the DLL kept from before.
TEST_F(Dll, WritersWaitForTheLockAndReadTheArchiveAfterIt) {
  const std::string out = folder_ + "/rows";
  const std::string row_x = "x -c --exact \"" + archive_ + "\" \"" + out + "\\\" LONGFILENAME.TXT";
  const std::string row_d = "d -n --exact \"" + archive_ + "\" LONGFILENAME.TXT";
  std::string text;
  ASSERT_EQ(call(row_x, 20000, &text), lha::kOk) << text;  // the archive is kept now
  std::unique_ptr<lha::WriteLock> lock;
  ASSERT_EQ(lha::try_write_lock(archive_, &lock), lha::LockTry::kTaken);
  const std::string before = lha_test::read_file(lha_test::from_u8(archive_));

  SetEnvironmentVariableW(L"UNLHA_WAIT", L"0.7");
  EXPECT_EQ(call(row_d, 20000, &text), lha::kErrBusy) << text;
  EXPECT_NE(text.find("waiting for another command writing"), std::string::npos) << text;
  SetEnvironmentVariableW(L"UNLHA_WAIT", nullptr);
  EXPECT_EQ(lha_test::read_file(lha_test::from_u8(archive_)), before);

  if (std::getenv("DISPLAY")) {
    std::atomic<bool> seen{false};
    std::thread watcher([&] {
      for (int i = 0; i < 500 && !seen; ++i, Sleep(20))
        if (HWND w = own_progress_window()) {
          seen = true;
          PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
        }
    });
    EXPECT_EQ(call("d --exact \"" + archive_ + "\" LONGFILENAME.TXT", 20000, &text), lha::kErrCancelled) << text;
    watcher.join();
    EXPECT_TRUE(seen);
    EXPECT_EQ(lha_test::read_file(lha_test::from_u8(archive_)), before);
  }

  int code = -1;
  std::thread row([&] { code = call(row_d, 20000, &text); });
  Sleep(300);
  // The holder's new archive, with one entry more, put in place by a rename.
  const std::wstring path = widen(archive_, CP_UTF8), next = path + L".next";
  lha_test::write_file(lha_test::from_u8(archive_ + ".next"),
                       lha_test::build_lzh({{.name = "\x93\xFA\x96\x7B.txt", .data = "nihon\n", .os = 'M'},
                                            {.name = "LONGFILENAME.TXT", .data = std::string(5000, 'L'), .os = 'M'},
                                            {.name = "EXTRA.TXT", .data = "extra", .os = 'M'}}));
  EXPECT_TRUE(MoveFileExW(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  lock.reset();
  row.join();
  EXPECT_EQ(code, lha::kOk) << text;
  std::string listing;
  ASSERT_EQ(call("l " + archive_ + " -x1", 20000, &listing), lha::kOk);
  EXPECT_NE(listing.find("EXTRA.TXT"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("LONGFILENAME.TXT"), std::string::npos) << listing;
}

// A damaged archive lists what could be read, with its own code: a cut
// listing of it is cut like any other, so the program asks for the rest, and
// it is refused by a write command, byte for byte unchanged.
TEST_F(Dll, DamagedArchiveListsWhatCanBeReadAndIsNotRewritten) {
  std::string bytes = lha_test::build_lzh({{.name = "first.txt", .data = "1", .os = 'M'},
                                           {.name = "middle.txt", .data = "2", .os = 'M'},
                                           {.name = "last.txt", .data = "3", .os = 'M'}});
  size_t middle = bytes.find("-lh0-", bytes.find("-lh0-") + 1) - 2;
  std::fill(bytes.begin() + middle, bytes.begin() + middle + 24, '\0');
  const std::string arc = folder_ + "/damaged.lzh";
  lha_test::write_file(lha_test::from_u8(arc), bytes);
  const std::string line = "l " + arc + " -x1";
  std::string text;
  ASSERT_EQ(call(line, 50), lha::kErrOutputCut);
  ASSERT_EQ(call(line, needed_(), &text), lha::kErrDamaged) << text;
  EXPECT_NE(text.find("\nfirst.txt\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nlast.txt\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   2 files"), std::string::npos) << text;
  EXPECT_NE(text.find("damage at offset " + std::to_string(middle)), std::string::npos) << text;
  EXPECT_EQ(call("d " + arc + " last.txt", 20000, &text), lha::kErrDamaged) << text;
  EXPECT_EQ(lha_test::read_file(lha_test::from_u8(arc)), bytes);
}

TEST_F(Dll, ExtractsIntoAJapaneseFolder) {
  std::string out = folder_ + "/\xE5\x87\xBA\xE5\x8A\x9B";  // 出力
  std::filesystem::create_directories(lha_test::from_u8(out));
  std::string win_out = out;
  for (char& c : win_out)
    if (c == '/') c = '\\';
  // As Sorvane builds them: no quotes, backslash and a blank after the folder.
  EXPECT_EQ(call("x -c " + archive_ + " " + win_out + "\\ *.*", 20000), lha::kOk);
  EXPECT_EQ(lha_test::read_file(lha_test::from_u8(out + "/\xE6\x97\xA5\xE6\x9C\xAC.txt")),
            "nihon\n");

  std::filesystem::remove_all(lha_test::from_u8(out));
  std::filesystem::create_directories(lha_test::from_u8(out));
  EXPECT_EQ(call("x -c " + archive_ + " " + win_out + "\\ LONGFI~1.TXT", 20000), lha::kOk);
  EXPECT_EQ(std::filesystem::file_size(lha_test::from_u8(out + "/LONGFILENAME.TXT")), 5000u);
  EXPECT_EQ(call("e -m2 " + archive_ + " " + win_out + "\\ \xE6\x97\xA5\xE6\x9C\xAC.txt", 20000),
            lha::kOk);
  EXPECT_TRUE(std::filesystem::exists(lha_test::from_u8(out + "/\xE6\x97\xA5\xE6\x9C\xAC.txt")));
}

// The path the library tells for an entry is the file its extraction writes,
// for a row the CP932 listing cannot spell and for names the safety rules
// change; asking writes nothing and runs no other command.
TEST_F(Dll, TargetPathsNameTheFilesWritten) {
  auto targets = reinterpret_cast<TargetsFn>(
      reinterpret_cast<void*>(GetProcAddress(module_, "UnLhaTargetPathsW")));
  ASSERT_NE(targets, nullptr);
  const std::string arc = folder_ + "/u.lzh";  // UTF-8 names under 'U'
  const std::vector<lha_test::FixtureEntry> entries = {
      {.name = "caf\xC3\xA9\xE2\x98\x83.txt", .data = "cafe"},
      {.name = "\xED\x95\x9C\xEA\xB5\xAD.txt", .data = "korean"},
      {.name = "a?b.txt", .data = "question"},
      {.name = "CON.txt", .data = "device"},
      {.name = "docs/x.txt", .data = "folder"}};
  lha_test::write_file(lha_test::from_u8(arc), lha_test::build_lzh(entries));
  std::string win_out = folder_ + "/\xE5\x87\xBA\xE5\x8A\x9B";  // 出力
  for (char& c : win_out)
    if (c == '/') c = '\\';
  struct Case {
    std::string listed, written, data;
  } cases[] = {
      {"caf??.txt", "caf\xC3\xA9\xE2\x98\x83.txt", "cafe"},
      {"??.txt", "\xED\x95\x9C\xEA\xB5\xAD.txt", "korean"},
      {"a?b.txt", "a_b.txt", "question"},
      {"CON.txt", "_CON.txt", "device"},
      {"docs/x.txt", "x.txt", "folder"},
  };
  std::string listing;
  ASSERT_EQ(call("l \"" + arc + "\" -x1", 20000, &listing), lha::kOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    ASSERT_NE(listing.find("\n" + c.listed + "\n"), std::string::npos) << listing;
    const std::string line =
        "e -m2 --exact \"" + arc + "\" \"" + win_out + "\\\" \"" + c.listed + "\"";
    std::vector<wchar_t> list(1024, L'#');
    DWORD n = targets(cp932(line).c_str(), list.data(), DWORD(list.size()));
    const std::wstring path = list.data();
    EXPECT_EQ(n, path.size() + 2);
    EXPECT_EQ(list[path.size() + 1], L'\0');
    EXPECT_EQ(path, widen(win_out + "\\" + c.written, CP_UTF8));
    EXPECT_FALSE(std::filesystem::exists(path));

    ASSERT_EQ(call(line, 20000), lha::kOk);
    EXPECT_EQ(lha_test::read_file(path), c.data);

    // Too little room: the size it needs, and an empty list.
    EXPECT_EQ(targets(cp932(line).c_str(), nullptr, 0), n);
    EXPECT_EQ(targets(cp932(line).c_str(), list.data(), n - 1), n);
    EXPECT_EQ(list[0], L'\0');
    EXPECT_EQ(list[1], L'\0');
  }
  const std::string bytes = lha_test::read_file(lha_test::from_u8(arc));
  wchar_t none[8];
  const std::string operands = " --exact \"" + arc + "\" \"" + win_out + "\\\" ";
  EXPECT_EQ(targets(cp932("d" + operands + "a?b.txt").c_str(), none, 8), 0u);  // not run either
  EXPECT_EQ(targets(cp932("e" + operands + "nope.txt").c_str(), none, 8), 0u);
  EXPECT_EQ(targets(nullptr, none, 8), 0u);
  EXPECT_EQ(lha_test::read_file(lha_test::from_u8(arc)), bytes);
}

// The window's row commands, one call per row: the archive they read is
// kept between calls, follows the deletions made through it, and is read
// again whenever the file changed in between, even to the same size with
// its times put back, or was replaced by such a file.
TEST_F(Dll, RowCommandsFollowTheArchiveBetweenCalls) {
  const std::string out = folder_ + "/rows";
  const std::string first = lha_test::build_lzh({{.name = "a.txt", .data = "alpha", .os = 'M'},
                                                  {.name = "\x93\xFA\x96\x7B.txt", .data = "nihon", .os = 'M'},
                                                  {.name = "c.txt", .data = std::string(700, 'c'), .os = 'M'},
                                                  {.name = "d.txt", .data = "delta", .os = 'M'}});
  const std::string second = lha_test::build_lzh({{.name = "a.txt", .data = "ALPHA", .os = 'M'},
                                                   {.name = "\x93\xFA\x96\x7B.txt", .data = "NIHON", .os = 'M'},
                                                   {.name = "c.txt", .data = std::string(700, 'C'), .os = 'M'},
                                                   {.name = "d.txt", .data = "DELTA", .os = 'M'}});
  ASSERT_EQ(first.size(), second.size());
  lha_test::write_file(lha_test::from_u8(archive_), first);
  auto row = [&](const std::string& verb, const std::string& name) {
    std::string text;
    int code = call(verb + " --exact \"" + archive_ + "\" \"" + out + "\\\" \"" + name + "\"", 20000, &text);
    EXPECT_TRUE(code == lha::kOk || code == lha::kErrNoMatch) << text;
    return code;
  };
  auto extracted = [&](const std::string& name) {
    std::filesystem::remove_all(lha_test::from_u8(out));
    if (row("x -c", name) != lha::kOk) return std::string("(none)");
    return lha_test::read_file(lha_test::from_u8(out + "/" + name));
  };

  EXPECT_EQ(extracted("a.txt"), "alpha");
  EXPECT_EQ(extracted("\xE6\x97\xA5\xE6\x9C\xAC.txt"), "nihon");  // 日本.txt
  EXPECT_EQ(row("d", "\xE6\x97\xA5\xE6\x9C\xAC.txt"), lha::kOk);
  EXPECT_EQ(extracted("\xE6\x97\xA5\xE6\x9C\xAC.txt"), "(none)");
  EXPECT_EQ(extracted("c.txt"), std::string(700, 'c'));
  EXPECT_EQ(row("d", "a.txt"), lha::kOk);
  EXPECT_EQ(extracted("d.txt"), "delta");

  // Changed between two calls by someone else, in place or by a rename, to
  // the same size with the same times.
  const std::wstring path = widen(archive_, CP_UTF8);
  auto times_of = [](const std::wstring& p, FILETIME* created, FILETIME* written) {
    HANDLE h = CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    GetFileTime(h, created, nullptr, written);
    CloseHandle(h);
  };
  auto set_times = [](const std::wstring& p, const FILETIME& created, const FILETIME& written) {
    HANDLE h = CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFileTime(h, &created, nullptr, &written);
    CloseHandle(h);
  };
  const std::wstring next = path + L".next";
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "rewritten in place");
    lha_test::write_file(lha_test::from_u8(archive_), first);
    EXPECT_EQ(extracted("a.txt"), "alpha");
    FILETIME created, written;
    times_of(path, &created, &written);
    lha_test::write_file(lha_test::from_u8(replaced ? archive_ + ".next" : archive_), second);
    set_times(replaced ? next : path, created, written);
    // The DLL holds the file open for a moment after a call; no Windows
    // program can replace it until it lets it go.
    for (int tries = 0; replaced && !MoveFileExW(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
         ++tries) {
      ASSERT_LT(tries, 250) << "the archive was never let go";
      Sleep(20);
    }
    EXPECT_EQ(extracted("a.txt"), "ALPHA");
  }
}

TEST_F(Dll, ResultCodes) {
  std::string text;
  EXPECT_EQ(call("l " + folder_ + "/none.lzh", 20000, &text), lha::kErrOpenArchive);
  EXPECT_NE(text.find("none.lzh"), std::string::npos);
  EXPECT_EQ(call("zz " + archive_, 20000), lha::kErrUsage);
  EXPECT_EQ(call("x -c " + archive_ + " " + folder_ + "/o/ NOPE.TXT", 20000, &text),
            lha::kErrNoMatch);
  EXPECT_NE(text.find("NOPE.TXT"), std::string::npos);
  EXPECT_EQ(call("t " + archive_, 20000), lha::kOk);
  // The output is CP932 text: no place for an entry's bytes.
  EXPECT_EQ(call("p " + archive_, 20000, &text), lha::kErrUnsupported);
  EXPECT_NE(text.find("standard output"), std::string::npos) << text;
  EXPECT_EQ(unlha_(nullptr, nullptr, 0), lha::kErrUsage);
}

// A long command shows the progress window after half a second; its Cancel
// ends the command with kErrCancelled (after the current entry: here the
// only one, 4.5 GiB of zeros, tested).
TEST_F(Dll, ProgressWindowCancels) {
  std::string corpus = lha_test::corpus_dir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not found (set SORVANE_CORPUS)";
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display for the window";
  std::atomic<bool> done{false}, seen{false};
  std::thread watcher([&] {
    while (!done) {
      if (HWND w = own_progress_window()) {
        seen = true;
        PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      Sleep(20);
    }
  });
  int code = call("t " + corpus + "/morphos_lha_2717/h2_huge.lzh", 20000);
  done = true;
  watcher.join();
  EXPECT_TRUE(seen);
  EXPECT_EQ(code, lha::kErrCancelled);
  EXPECT_EQ(own_progress_window(), nullptr);  // gone afterwards
  EXPECT_EQ(call("t " + corpus + "/morphos_lha_2717/h2_huge.lzh -n", 20000), lha::kOk);
}

}  // namespace
