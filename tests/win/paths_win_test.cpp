// The Win32 half of how paths from outside reach the library, on the real
// tables (under Wine too): the exact CP932 form or none, never a best fit;
// and the folders Read text extracts into, made fresh and removed with
// what no program holds.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/cp932.h"
#include "platform/win32/shell.h"
#include "platform/win32/view_folders.h"
#include "platform/win32/win.h"

namespace {

using sorvane::win32::ExactSjis;
using sorvane::win32::Sjis;
using sorvane::win32::ViewFolders;
using sorvane::win32::Wide;

TEST(Cp932, ExactFormOrNone) {
  struct Case { std::wstring wide; bool exact; std::string sjis; };
  for (const Case& c : std::vector<Case>{
           {L"C:\\D\\a b.txt", true, "C:\\D\\a b.txt"},
           {L"\u65E5\u672C\u8A9E.txt", true, "\x93\xFA\x96\x7B\x8C\xEA.txt"},
           {L"\u30BD.txt", true, "\x83\x5C.txt"},
           {L"\uD55C\uAD6D.txt", false, ""},      // Hangul
           {L"\u00A5..\u00A5secret.txt", false, ""},  // best fit: "\"
           {L"a\u00A6b.txt", false, ""},           // best fit: "|"
           {L"soft\u00ADhyphen.txt", false, ""},   // best fit: "-"
           {L"caf\u00E9.txt", false, ""},          // best fit: "e"
       }) {
    std::string out = "unchanged";
    EXPECT_EQ(ExactSjis(c.wide, out), c.exact) << c.sjis;
    EXPECT_EQ(out, c.exact ? c.sjis : "unchanged") << c.sjis;
  }
  // The loose conversion never turns a character into a separator or a pipe.
  EXPECT_EQ(Sjis(L"\u00A5\u00A6"), "??");
}

std::wstring TempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  std::wstring t(buffer, n);
  t += L"sorvane-view-test-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(t.c_str(), nullptr);
  return t;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Write(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST(ViewFolders, FreshEachTimeAndGoneWithWhatNothingHolds) {
  const std::wstring temp = TempFolder();
  std::wstring a, b, held;
  HANDLE holder = INVALID_HANDLE_VALUE;
  {
    ViewFolders folders;
    a = folders.Make(temp);
    b = folders.Make(temp);
    ASSERT_FALSE(a.empty());
    ASSERT_NE(a, b);
    EXPECT_EQ(a.rfind(temp + L"\\Sorvane-view-", 0), 0u);
    Write(a + L"\\README.TXT", FILE_ATTRIBUTE_READONLY);  // entries may come read-only
    held = b + L"\\HELD.TXT";
    Write(held);
    holder = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  }
  EXPECT_FALSE(Exists(a));    // gone with its file
  EXPECT_TRUE(Exists(held));  // a program still reads it
  CloseHandle(holder);

  // What a run left goes when a later one starts, once that run has ended;
  // another program's folder, a running run's and ours stay.
  std::wstring dead = temp + L"\\Sorvane-view-fffffff0-1";  // no such process
  std::wstring mine = temp + L"\\Sorvane-view-" + std::to_wstring(0) + L"x";
  std::wstring other = temp + L"\\Sorvane-viewer";
  for (const std::wstring& f : {dead, mine, other}) {
    CreateDirectoryW(f.c_str(), nullptr);
    Write(f + L"\\f.txt");
  }
  ViewFolders::SweepStale(temp);
  EXPECT_FALSE(Exists(dead));
  EXPECT_TRUE(Exists(held));  // this run's own: it still runs
  EXPECT_TRUE(Exists(mine + L"\\f.txt"));   // not a name of ours
  EXPECT_TRUE(Exists(other + L"\\f.txt"));
  DeleteFileW(held.c_str());
  RemoveDirectoryW(b.c_str());
  for (const std::wstring& f : {mine, other}) {
    DeleteFileW((f + L"\\f.txt").c_str());
    RemoveDirectoryW(f.c_str());
  }
  RemoveDirectoryW(temp.c_str());
}

// The model compares the folder with the full paths the library reports, so
// the folder comes in full whatever TMP holds (here relative, with a ".").
TEST(ViewFolders, MadeInFullWhateverTheParentLooksLike) {
  const std::wstring temp = TempFolder();
  CreateDirectoryW((temp + L"\\rel").c_str(), nullptr);
  wchar_t was[MAX_PATH + 1];
  GetCurrentDirectoryW(MAX_PATH + 1, was);
  ASSERT_TRUE(SetCurrentDirectoryW(temp.c_str()));
  std::string made;
  {
    ViewFolders folders;
    sorvane::win32::System system(L"", folders);
    made = system.MakeViewFolder(".\\rel");
    EXPECT_TRUE(made.size() > 2 && made[1] == ':') << made;
    EXPECT_EQ(made.find("\\.\\"), std::string::npos) << made;
    EXPECT_EQ(made.rfind(Sjis(temp + L"\\rel\\Sorvane-view-"), 0), 0u) << made;
    EXPECT_TRUE(Exists(Wide(made)));
  }
  SetCurrentDirectoryW(was);
  RemoveDirectoryW((temp + L"\\rel").c_str());
  RemoveDirectoryW(temp.c_str());
}

}  // namespace
