// One log shared by every fake, so a test can check the order of what the
// model did across interfaces ("busy", "UnLha ...", "msg err", "normal").
#pragma once
#include <string>
#include <vector>

namespace sorvane::fakes {

// UTF-16 as UTF-8, so wide texts read plainly in the log and in tests.
inline std::string Utf8(const std::u16string& s) {
  static const unsigned char kLead[] = {0x00, 0xC0, 0xE0, 0xF0};
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) {  // a surrogate pair
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    }
    int extra = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    out += char(kLead[extra] | (c >> (6 * extra)));
    for (int k = extra - 1; k >= 0; --k) out += char(0x80 | (c >> (6 * k) & 0x3F));
  }
  return out;
}

// UTF-8 as UTF-16: the tests write wide texts as UTF-8 literals.
inline std::u16string Utf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = s[i];
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < s.size(); ++k) c = c << 6 | (s[i + k] & 0x3F);
    i += extra + 1;
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c);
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
