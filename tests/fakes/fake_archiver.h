// A scripted UnLha: each call takes the next reply (or the fallback), writes
// its text into the caller's area like the library (NUL-terminated, cut to
// the room given, kOutputCut then) and records the command line.
#pragma once
#include <algorithm>
#include <cstring>
#include <deque>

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

  int UnLha(const std::string& command, std::string& output, uint32_t size) override {
    calls.push_back({command, size, output.size()});
    log_.Add("UnLha " + command);
    Reply r = fallback;
    if (!replies.empty()) {
      r = replies.front();
      replies.pop_front();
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

 private:
  EventLog& log_;
};

}  // namespace sorvane::fakes
