// A scripted UnLha: each call takes the next reply (or the fallback), writes
// its text into the caller's area like the library (NUL-terminated, cut to
// the room given, kOutputCut then) and records the command line. The path
// an extraction command writes to is scripted per command line, or else the
// one the library gives a plain name: its base folder and the name's last
// part.
#pragma once
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "fakes/event_log.h"
#include "platform/archiver.h"

namespace sorvane::fakes {

struct Reply {
  int code = 0;
  std::string text;
  bool writes = false;  // whether the command writes text at all
};

inline Reply Text(std::string text, int code = 0) { return {code, std::move(text), true}; }
inline Reply Code(int code) { return {code, {}, false}; }

class FakeArchiver : public IArchiver {
 public:
  explicit FakeArchiver(EventLog& log) : log_(log) {}

  struct Call {
    std::string command;
    uint32_t size;
    size_t area;  // bytes of the area handed over
  };
  std::vector<Call> calls;
  std::deque<Reply> replies;
  Reply fallback;
  std::vector<int> cursor_modes;
  uint32_t needed = 0;

  std::vector<std::string> Commands() const {
    std::vector<std::string> r;
    for (const Call& c : calls) r.push_back(c.command);
    return r;
  }

  // The files the "e" and "x" commands that succeeded wrote.
  std::set<std::u16string> written;

  int UnLha(const std::string& command, std::string& output, uint32_t size) override {
    calls.push_back({command, size, output.size()});
    log_.Add("UnLha " + command);
    Reply r = fallback;
    if (!replies.empty()) {
      r = replies.front();
      replies.pop_front();
    }
    if (r.code == 0 && (command.rfind("e ", 0) == 0 || command.rfind("x ", 0) == 0)) {
      written.insert(Where(command));
    }
    if (!r.writes) return r.code;
    needed = static_cast<uint32_t>(r.text.size() + 1);
    if (size == 0) return r.code ? r.code : kOutputCut;
    size_t n = std::min<size_t>(r.text.size(), size - 1);
    if (output.size() < n + 1) output.resize(n + 1, ' ');
    std::memcpy(output.data(), r.text.data(), n);
    output[n] = '\0';
    if (n < r.text.size() && r.code == 0) return kOutputCut;
    return r.code;
  }
  int UnLhaSetCursorMode(int mode) override {
    cursor_modes.push_back(mode);
    return 0;
  }
  uint32_t OutputNeeded() override { return needed; }

  std::map<std::string, std::u16string> targets;  // by command line
  std::u16string TargetPath(const std::string& command) override {
    log_.Add("target " + command);
    return Where(command);
  }

 private:
  std::u16string Where(const std::string& command) const {
    if (auto it = targets.find(command); it != targets.end()) return it->second;
    // ... "FOLDER\" "NAME": the last two quoted tokens.
    size_t name_end = command.rfind('"');
    size_t name_at = command.rfind('"', name_end - 1);
    size_t folder_end = command.rfind('"', name_at - 1);
    size_t folder_at = command.rfind('"', folder_end - 1);
    if (name_end == std::string::npos || folder_at == std::string::npos) return {};
    std::string name = command.substr(name_at + 1, name_end - name_at - 1);
    name = name.substr(name.rfind('/') + 1);
    std::string path = command.substr(folder_at + 1, folder_end - folder_at - 1) + name;
    return std::u16string(path.begin(), path.end());
  }

  EventLog& log_;
};

}  // namespace sorvane::fakes
