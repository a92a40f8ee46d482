// One log shared by every fake, so a test can check the order of what the
// model did across interfaces ("busy", "UnLha ...", "msg err", "normal").
#pragma once
#include <string>
#include <vector>

namespace sorvane::fakes {

// UTF-16 as UTF-8, so wide texts read plainly in the log and in tests.
inline std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

struct EventLog {
  std::vector<std::string> events;
  void Add(std::string e) { events.push_back(std::move(e)); }
  // The events that start with one of the prefixes, in order.
  std::vector<std::string> Only(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> r;
    for (const std::string& e : events) {
      for (const char* p : prefixes) {
        if (e.rfind(p, 0) == 0) {
          r.push_back(e);
          break;
        }
      }
    }
    return r;
  }
};

}  // namespace sorvane::fakes
