// One log shared by every fake, so a test can check the order of what the
// model did across interfaces ("busy", "UnLha ...", "msg err", "normal").
#pragma once
#include <string>
#include <vector>

namespace sorvane::fakes {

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
