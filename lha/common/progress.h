// Progress reports from long commands; the front end decides how to show them.
#pragma once
#include <cstdint>
#include <string>

namespace lha {

class Progress {
 public:
  virtual ~Progress() = default;
  // name: the entry being worked on (UTF-8); done/total in bytes of the whole
  // command. Returns false when the user asked to cancel.
  virtual bool update(const std::string& name, uint64_t done, uint64_t total) = 0;
};

}  // namespace lha
