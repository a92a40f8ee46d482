// The smaller fakes: clipboard, shell, system, help, pointer, message box.
#pragma once
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "fakes/event_log.h"
#include "platform/clipboard.h"
#include "platform/help.h"
#include "platform/message_box.h"
#include "platform/pointer.h"
#include "platform/shell.h"

namespace sorvane::fakes {

class FakeClipboard : public IClipboard {
 public:
  explicit FakeClipboard(EventLog& log) : log_(log) {}
  std::vector<std::string> texts;
  void SetText(const std::string& s) override {
    texts.push_back(s);
    log_.Add("clipboard");
  }
  void SetText(const std::u16string& s) override { SetText(Utf8(s)); }

 private:
  EventLog& log_;
};

class FakeShell : public IShell {
 public:
  explicit FakeShell(EventLog& log) : log_(log) {}
  std::string association = "C:\\WINDOWS\\NOTEPAD.EXE";  // written NUL-terminated
  struct Lookup {
    std::string file, dir;
    size_t room;
  };
  std::vector<Lookup> lookups;
  std::vector<std::string> started;  // UTF-8
  std::vector<std::string> view_folders;  // the folder each start was given
  bool can_start = true;

  int FindExecutable(const std::string& file, const std::string& dir,
                     std::string& buffer) override {
    lookups.push_back({file, dir, buffer.size()});
    log_.Add("find " + file);
    size_t n = std::min(association.size(), buffer.size());
    buffer.replace(0, n, association.substr(0, n));
    if (n < buffer.size()) buffer[n] = '\0';
    return 42;
  }
  bool StartProgram(const std::u16string& command_line, const std::string& view_folder) override {
    started.push_back(Utf8(command_line));
    view_folders.push_back(view_folder);
    log_.Add("start " + started.back());
    return can_start;
  }

 private:
  EventLog& log_;
};

class FakeSystem : public ISystem {
 public:
  explicit FakeSystem(EventLog& log) : log_(log) {}
  std::string command_line;  // UTF-8
  std::string current = "C:\\WORK";  // UTF-8, as first_txt
  std::string first_txt;  // what FirstFile("*.txt") finds
  std::map<std::string, std::string> env = {{"TMP", "C:\\TEMP"}};  // UTF-8
  bool can_create = true;
  std::vector<std::string> patterns;
  std::set<std::u16string> missing;  // every other file is there
  // With only_files, the files that are there: those listed, and what the
  // archiver wrote (its `written`, linked by Fakes).
  bool only_files = false;
  std::set<std::u16string> files;
  const std::set<std::u16string>* written = nullptr;
  // The CP932 forms of the few non-ASCII characters the tests use; any other
  // has none. And the 8.3 forms the file system gives, by path.
  std::map<char16_t, std::string> cp932 = {
      {u'\u3042', "\x82\xA0"}, {u'\u65E5', "\x93\xFA"}, {u'\u672C', "\x96\x7B"},
      {u'\u8A9E', "\x8C\xEA"}, {u'\u30BD', "\x83\x5C"}};
  std::map<std::u16string, std::u16string> short_paths;
  bool can_make_folders = true;
  int folders_made = 0;
  std::string thousands = ",";

  std::u16string CommandLine() override { return Utf16(command_line); }
  std::u16string CurrentDirectory() override { return Utf16(current); }
  std::u16string FirstFile(const std::string& pattern) override {
    patterns.push_back(pattern);
    return Utf16(first_txt);
  }
  std::u16string GetEnv(const std::string& name) override {
    auto it = env.find(name);
    return it == env.end() ? std::u16string() : Utf16(it->second);
  }
  bool CreateTextFile(const std::string& path, const std::string& text) override {
    log_.Add("create " + path);
    return can_create;
  }
  bool DeleteFile(const std::string& path) override {
    log_.Add("delete " + path);
    return true;
  }
  // ASCII only: the tests' program paths are.
  std::u16string Widen(const std::string& sjis) override {
    std::u16string w;
    for (unsigned char c : sjis) w += c < 0x80 ? char16_t(c) : u'\uFFFD';
    return w;
  }
  bool ExactCp932(const std::u16string& text, std::string& sjis) override {
    std::string out;
    for (char16_t c : text) {
      if (c < 0x80) {
        out += char(c);
      } else if (auto it = cp932.find(c); it != cp932.end()) {
        out += it->second;
      } else {
        return false;
      }
    }
    sjis = out;
    return true;
  }
  std::u16string ShortPath(const std::u16string& path) override {
    log_.Add("short " + Utf8(path));
    auto it = short_paths.find(path);
    return it == short_paths.end() ? std::u16string() : it->second;
  }
  std::string MakeViewFolder(const std::string& parent) override {
    if (!can_make_folders) {
      log_.Add("folder none");
      return {};
    }
    std::string path = parent + "\\Sorvane-view-" + std::to_string(++folders_made);
    log_.Add("folder " + path);
    return path;
  }
  bool FileExists(const std::u16string& path) override {
    if (!only_files) return !missing.count(path);
    return files.count(path) || (written && written->count(path));
  }
  std::string ThousandsSeparator() override { return thousands; }

 private:
  EventLog& log_;
};

class FakeHelp : public IHelp {
 public:
  std::vector<std::tuple<std::string, unsigned, uint32_t>> calls;
  bool WinHelp(const std::string& file, unsigned command, uint32_t data) override {
    calls.emplace_back(file, command, data);
    return true;
  }
};

class FakePointer : public IPointer {
 public:
  explicit FakePointer(EventLog& log) : log_(log) {}
  void SetBusy(bool busy) override { log_.Add(busy ? "busy" : "normal"); }

 private:
  EventLog& log_;
};

class FakeMessageBox : public IMessageBox {
 public:
  explicit FakeMessageBox(EventLog& log) : log_(log) {}
  std::vector<std::string> shown;
  void Show(const std::string& text) override {
    shown.push_back(text);
    log_.Add("msg " + text);
  }
  // Recorded as the text, then each name (UTF-8) on a line of its own.
  void ShowNamed(const std::string& text, const std::vector<std::u16string>& names) override {
    std::string all = text;
    for (const std::u16string& n : names) all += "\n" + Utf8(n);
    Show(all);
  }

 private:
  EventLog& log_;
};

}  // namespace sorvane::fakes
