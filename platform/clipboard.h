#pragma once
#include <string>

namespace sorvane {

class IClipboard {
 public:
  virtual ~IClipboard() = default;
  // Sets the clipboard's plain text; sjis is Shift-JIS, line breaks as given.
  virtual void SetText(const std::string& sjis) = 0;
};

}  // namespace sorvane
