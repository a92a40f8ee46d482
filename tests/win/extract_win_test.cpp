// unlha.exe's x on the Windows side, where the guarantees rest on what the
// file system says: a symbolic link already in the output folder is never
// written through (Wine opens right through a Unix one and reports no
// reparse point), and names the file system takes for one (case beyond
// ASCII, a long name's 8.3 short name) never overwrite each other, with the
// same files whether it runs on one core or on all.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "lha/common/result.h"

namespace {

namespace sfs = std::filesystem;
using lha_test::FixtureEntry;
using lha_test::TempDir;

std::wstring widen(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
  return w;
}

std::wstring exe_path() {
  std::string p = UNLHA_EXE;  // the build's Unix path; Wine sees / as Z:
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return widen(p);
}

bool under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Waits for a started process; its exit code, or -1.
int finish(PROCESS_INFORMATION& pi) {
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return int(code);
}

// Symbolic links (name, relative target) in `folder`, as another program
// would leave them: under Wine Unix ones made by ln (Wine's
// CreateSymbolicLinkW makes nothing), elsewhere CreateSymbolicLinkW's.
struct Link {
  std::string name, target;
  bool is_dir;
};

// Runs a shell command in folder; false when it did not finish.
bool unix_shell(const sfs::path& folder, const std::wstring& command) {
  // Wine starts a Unix program without a handle to wait on: it says it is
  // done with a file of its own.
  std::wstring line = L"/bin/sh -c \"" + command + L" && : >.done\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(L"/bin/sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &si, &pi))
    return false;
  for (int i = 0; i < 1000 && !sfs::exists(folder / ".done"); ++i) Sleep(10);
  std::error_code ec;
  return sfs::remove(folder / ".done", ec);
}

bool plant_links(const sfs::path& folder, const std::vector<Link>& links) {
  if (!under_wine()) {
    for (const Link& l : links) {
      std::wstring t = widen(l.target);
      for (wchar_t& c : t)
        if (c == L'/') c = L'\\';
      if (!CreateSymbolicLinkW((folder / l.name).c_str(), t.c_str(),
                               (l.is_dir ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 2 /* unprivileged */))
        return false;
    }
    return true;
  }
  std::wstring command;
  for (const Link& l : links) command += L"ln -s " + widen(l.target) + L" " + widen(l.name) + L" && ";
  return unix_shell(folder, command + L":");
}

// The links alone (Wine would take a folder link for the folder and empty
// what it points to).
void remove_links(const sfs::path& folder, const std::vector<Link>& links) {
  std::wstring command = L"rm -f";
  for (const Link& l : links) {
    if (!under_wine()) (l.is_dir ? RemoveDirectoryW : DeleteFileW)((folder / l.name).c_str());
    command += L" " + widen(l.name);
  }
  if (under_wine()) unix_shell(folder, command);
}

struct Ran {
  int code = -1;
  std::string text;  // standard output and error
};

// unlha.exe with args, on one processor when one_core (its affinity set
// before it starts), on all of this process's otherwise.
Ran unlha(const std::string& args, bool one_core, const sfs::path& scratch) {
  Ran r;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  const sfs::path log = scratch / "unlha.log";
  HANDLE out = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return r;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = si.hStdError = out;
  std::wstring line = L"\"" + exe_path() + L"\" " + widen(args);
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                nullptr, nullptr, &si, &pi);
  CloseHandle(out);
  if (!started) return r;
  DWORD_PTR mine = 0, system = 0;
  GetProcessAffinityMask(GetCurrentProcess(), &mine, &system);
  if (one_core) SetProcessAffinityMask(pi.hProcess, mine & (~mine + 1));
  ResumeThread(pi.hThread);
  r.code = finish(pi);
  r.text = lha_test::read_file(log);
  return r;
}

std::string quoted(const sfs::path& p) {
  std::string s = "\"";  // appended piece by piece: g++ 12 warns of "\"" + string
  s += lha_test::u8(p);
  s += '"';
  return s;
}

// The tree below root as "name=first bytes" (files) and "name/" (folders).
std::map<std::string, std::string> contents(const sfs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& [rel, item] : lha_test::scan_tree(root))
    out[rel] = item.kind == 'd' ? "/" : lha_test::read_file(root / lha_test::from_u8(rel));
  return out;
}

class ExtractWin : public ::testing::Test {
 protected:
  sfs::path write_archive(const std::vector<FixtureEntry>& entries) {
    sfs::path arc = t_.path() / "a.lzh";
    lha_test::write_file(arc, lha_test::build_lzh(entries));
    return arc;
  }
  TempDir t_;
};

// A folder link, a file link and a dangling one planted in the output
// folder beforehand: x refuses what would go through them, through unlha.exe
// and through the engine as UnLHA.dll runs it, and nothing lands outside.
TEST_F(ExtractWin, NeverWritesThroughALinkAlreadyThere) {
  const sfs::path out = t_.path() / "out", outside = t_.path() / "else";
  const sfs::path arc = write_archive({{.name = "sub/f.txt", .data = "in a linked folder"},
                                       {.name = "sub/deeper/h.txt", .data = "deeper"},
                                       {.name = "f.txt", .data = "over a linked file"},
                                       {.name = "gone.txt", .data = "through a dangling link"},
                                       {.name = "top.txt", .data = "top"}});
  const std::vector<Link> links = {{"sub", "../else", true},
                                   {"f.txt", "../else/f.txt", false},
                                   {"gone.txt", "../else/none.txt", false}};
  for (int how = 0; how < 2; ++how) {
    SCOPED_TRACE(how ? "the engine in this process" : "unlha.exe");
    remove_links(out, links);
    sfs::remove_all(out);
    sfs::remove_all(outside);
    sfs::create_directories(out);
    sfs::create_directories(outside);
    lha_test::write_file(outside / "f.txt", "outside");
    if (!plant_links(out, links)) GTEST_SKIP() << "cannot make a symbolic link here";
    int code;
    std::string text;
    if (how == 0) {
      Ran r = unlha("x " + quoted(arc) + " " + quoted(out) + "/", false, t_.path());
      code = r.code;
      text = r.text;
    } else {
      lha::CommandOutput r = lha_test::run("x \"" + lha_test::u8(arc) + "\" \"" + lha_test::u8(out) + "/\"");
      code = r.code & 0xFF;
      text = r.text;
    }
    EXPECT_EQ(code, lha::kErrUnsafePath & 0xFF) << text;
    EXPECT_NE(text.find("refused (a symbolic link is in the path: "), std::string::npos) << text;
    EXPECT_NE(text.find("refused (will not replace the symbolic link "), std::string::npos) << text;
    // Only what was there before is outside.
    EXPECT_EQ(contents(outside), (std::map<std::string, std::string>{{"f.txt", "outside"}})) << text;
    EXPECT_EQ(lha_test::read_file(out / "top.txt"), "top");
  }
  remove_links(out, links);
}

// Names Windows takes for one: the later entry gets a numbered name, every
// file keeps its own bytes, and one core and all give the same files and the
// same lines, into a folder x makes and into one that exists.
TEST_F(ExtractWin, NamesTheFileSystemFoldsTogetherKeepBoth) {
  // The short name this system gives verylongfilename.txt (Wine derives it
  // from the long name alone; NTFS numbers them, ~1 for the first).
  const sfs::path probe = t_.path() / "probe";
  sfs::create_directories(probe);
  lha_test::write_file(probe / "verylongfilename.txt", "");
  wchar_t shortened[MAX_PATH];
  DWORD n = GetShortPathNameW((probe / "verylongfilename.txt").c_str(), shortened, MAX_PATH);
  const std::string short_name = n ? lha_test::u8(sfs::path(shortened).filename()) : "";
  if (short_name.empty() || short_name == "verylongfilename.txt")
    GTEST_SKIP() << "no 8.3 short names here";
  std::string numbered = short_name;
  numbered.insert(numbered.rfind('.'), " (2)");
  const std::string in_d = std::string("d/").append(short_name);

  const std::vector<FixtureEntry> entries = {
      {.name = "\xC3\x89.txt", .data = "E acute"},          // É
      {.name = "\xC3\xA9.txt", .data = "e acute"},          // é
      {.name = "\xEF\xBC\xA1.txt", .data = "full-width A"},  // Ａ
      {.name = "\xEF\xBD\x81.txt", .data = "full-width a"},  // ａ
      {.name = "\xD0\x96.txt", .data = "Zhe"},              // Ж
      {.name = "\xD0\xB6.txt", .data = "zhe"},              // ж
      {.name = "d/verylongfilename.txt", .data = "long"},
      {.name = in_d, .data = "short"},
  };
  const std::map<std::string, std::string> expected = {
      {"\xC3\x89.txt", "E acute"},      {"\xC3\xA9 (2).txt", "e acute"},
      {"\xEF\xBC\xA1.txt", "full-width A"}, {"\xEF\xBD\x81 (2).txt", "full-width a"},
      {"\xD0\x96.txt", "Zhe"},          {"\xD0\xB6 (2).txt", "zhe"},
      {"d", "/"},                       {"d/verylongfilename.txt", "long"},
      {std::string("d/").append(numbered), "short"},
  };
  const sfs::path arc = write_archive(entries), out = t_.path() / "out";
  for (bool exists : {false, true}) {
    std::string first_text;
    for (bool one_core : {true, false}) {
      SCOPED_TRACE(std::string(exists ? "into a folder that exists" : "into a new folder") +
                   (one_core ? ", one core" : ", all cores"));
      sfs::remove_all(out);
      if (exists) sfs::create_directories(out / "d");
      Ran r = unlha("x " + quoted(arc) + " " + quoted(out) + "/", one_core, t_.path());
      EXPECT_EQ(r.code, 0) << r.text;
      EXPECT_EQ(contents(out), expected) << r.text;
      EXPECT_NE(r.text.find("(stored as " + in_d + "; another file has that name)"),
                std::string::npos)
          << r.text;
      if (one_core)
        first_text = r.text;
      else
        EXPECT_EQ(r.text, first_text);
    }
  }
}

}  // namespace
