#pragma once
#include <cstdint>
#include <string>

namespace sorvane {

class IHelp {
 public:
  virtual ~IHelp() = default;
  // WinHelp(owner = the main window, file, command, data).
  virtual bool WinHelp(const std::string& file, unsigned command, uint32_t data) = 0;
};

constexpr unsigned kHelpContext = 1;
constexpr unsigned kHelpPartialKey = 0x0101;

}  // namespace sorvane
